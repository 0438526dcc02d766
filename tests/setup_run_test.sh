#!/usr/bin/env bash
# `scripts/setup run`, the first step of `scripts/run`, on systems without apt-get and
# dpkg-query: each case hides those and more from PATH, or puts a stand-in there (an old
# cmake, another system's uname or package manager), and says how setup must answer.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
minimum=$(sed -n 's/^cmake_minimum_required(VERSION \([0-9.]*\)).*/\1/p' "$root/CMakeLists.txt")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0

# name | commands hidden besides apt-get and dpkg-query | stand-ins | what the one line says,
# or nothing for success
cases=(
    "tools present||"
    "no cmake|cmake||cmake $minimum or later"
    "cmake too old||cmake=cmake version 3.10.2|cmake $minimum or later"
    "no cmake on a Mac|cmake|uname=Darwin|brew install cmake"
    "no compiler on a Mac|c++ g++ clang++|uname=Darwin|xcode-select --install"
    "no compiler on Fedora|c++ g++ clang++|dnf=|sudo dnf install gcc-c++"
    "no cmake on Arch|cmake|pacman=|sudo pacman -S --needed cmake"
    "no make or ninja on Alpine|make ninja|apk=|apk add make"
    "nothing on an unknown system|cmake c++ g++ clang++ make ninja||cmake $minimum or later, a C++ compiler, make or ninja; install with the package manager"
)

for entry in "${cases[@]}"; do
    IFS='|' read -r name hidden standins expected <<<"$entry"
    bin=$scratch/bin
    rm -rf "$bin"
    mkdir "$bin"
    # Every command on PATH, the first of each name, as links in one directory.
    IFS=: read -r -a dirs <<<"$PATH"
    for dir in "${dirs[@]}"; do
        [ -d "$dir" ] && ln -s "$dir"/* "$bin"/ 2>/dev/null
    done
    for command in apt-get dpkg-query $hidden; do
        rm -f "$bin/$command"
    done
    for standin in $standins; do
        rm -f "$bin/${standin%%=*}"
        printf '#!/bin/sh\necho "%s"\n' "${standin#*=}" | sed 's/=/ /g' >"$bin/${standin%%=*}"
        chmod +x "$bin/${standin%%=*}"
    done
    output=$(env -u CXX PATH="$bin" bash "$root/scripts/setup" run 2>&1)
    status=$?
    if [ -z "$expected" ]; then
        ok=$([ $status -eq 0 ] && [ -z "$output" ] && echo yes)
    else
        lines=$(printf '%s\n' "$output" | wc -l)
        ok=$([ $status -ne 0 ] && [ "$lines" -eq 1 ] && [[ $output == *"$expected"* ]] && echo yes)
    fi
    if [ "$ok" = yes ]; then
        echo "ok: $name"
    else
        echo "FAILED: $name: exit $status, said: $output (expected: ${expected:-nothing})"
        failures=$((failures + 1))
    fi
done
[ $failures -eq 0 ]
