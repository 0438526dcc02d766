#include "system_calls.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "bench_session.h"
#include "scratch_files.h"
#include "whole_number.h"

namespace {

using Counts = std::map<std::string, long>;

// strace's path; without it, the figure `name` says so.
std::optional<std::string> StraceFor(const ProgramUnderTest& program, const std::string& name,
                                     Report& report) {
    for (const char* path : {"/usr/bin/strace", "/bin/strace"}) {
        if (access(path, X_OK) == 0) {
            return path;
        }
    }
    report.figures.push_back({.build = program.name, .name = name, .note = "strace not found"});
    return std::nullopt;
}

// `program` under strace with `options`, writing its trace to `trace`.
ProgramUnderTest UnderStrace(const ProgramUnderTest& program, const std::string& strace,
                             std::vector<std::string> options, const std::string& trace) {
    ProgramUnderTest traced = program;
    traced.command = {strace, "-f", "-o", trace};
    traced.command.insert(traced.command.end(), options.begin(), options.end());
    traced.command.insert(traced.command.end(), program.command.begin(), program.command.end());
    return traced;
}

std::vector<std::string> Words(const std::string& line) {
    std::istringstream words(line);
    std::vector<std::string> fields;
    for (std::string word; words >> word;) {
        fields.push_back(word);
    }
    return fields;
}

// System calls of one run of `ticks` ticks, by name, as strace -f -c counts them.
Counts CountPerRun(const ProgramUnderTest& program, const std::string& strace, int ticks) {
    const ScratchDirectory scratch;
    const std::string trace = scratch / "trace";
    {
        StarSession star(OptionsFor(UnderStrace(program, strace, {"-c"}, trace), false));
        WaitForStars(star, 1);
        star.Type("\x1b[C");
        WaitForStars(star, static_cast<std::size_t>(ticks) + 1, std::chrono::seconds(ticks));
        End(star);
    }
    Counts calls;
    std::istringstream report(FileText(trace));
    for (std::string line; std::getline(report, line);) {
        const auto fields = Words(line);
        // % time, seconds, usecs/call, calls, [errors,] name
        if (fields.size() >= 5 && std::isdigit(static_cast<unsigned char>(fields[0][0]))) {
            const auto count = WholeNumber<long>(fields[3]);
            if (!count) {
                throw std::runtime_error("strace -c: no count of calls in \"" + line + "\"");
            }
            calls[fields.back()] = *count;
        }
    }
    return calls;
}

// A trace line of `strace -f`: "pid name(arguments) = result", the pid padded with spaces;
// its name, or empty for the rest of a call that another thread's line broke
// ("<... name resumed>") and for signals and exits.
std::string CallName(const std::string& line) {
    const auto start = line.find_first_not_of(' ', line.find(' '));
    const auto open = line.find('(');
    if (start == std::string::npos || open == std::string::npos || open < start ||
        line.find_first_of(" <+-", start) < open) {
        return "";
    }
    return line.substr(start, open - start);
}

// Calls by name from the trace's start up to and with the first write of a star.
Counts CountToFirstStar(const ProgramUnderTest& program, const std::string& strace,
                        bool endsWithLine) {
    const ScratchDirectory scratch;
    const std::string trace = scratch / "trace";
    {
        StarSession run(OptionsFor(UnderStrace(program, strace, {"-s", "64"}, trace), false));
        WaitForStars(run, 1);
        endsWithLine ? EndWithLine(run) : End(run);
    }
    Counts calls;
    std::istringstream lines(FileText(trace));
    for (std::string line; std::getline(lines, line);) {
        const std::string name = CallName(line);
        if (name.empty()) {
            continue;
        }
        ++calls[name];
        if (name.starts_with("write") && line.find('*') != std::string::npos) {
            return calls;
        }
    }
    return {};
}

long Total(const Counts& calls) {
    long total = 0;
    for (const auto& [name, count] : calls) {
        total += count;
    }
    return total;
}

// "mmap 12, openat 3, ...": the most made first.
std::string ByName(const Counts& calls) {
    std::vector<std::pair<std::string, long>> sorted(calls.begin(), calls.end());
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    std::string text;
    for (const auto& [name, count] : sorted) {
        text += (text.empty() ? "" : ", ") + name + " " + std::to_string(count);
    }
    return text;
}

}  // namespace

void MeasureSystemCallsPerTick(const ProgramUnderTest& program, Report& report) {
    const auto strace = StraceFor(program, "system calls per tick, total", report);
    if (!strace) {
        return;
    }
    constexpr int kShort = 6, kLong = 36;  // moving right, still inside the window
    const auto few = CountPerRun(program, *strace, kShort);
    const auto many = CountPerRun(program, *strace, kLong);
    // A few calls more in one run than the other are its start or its end, which vary with
    // the moment Esc comes, not the ticks: the total is of the calls the ticks made.
    Counts perTicks;
    long total = 0;
    for (const auto& [name, count] : many) {
        const auto before = few.find(name);
        const long more = count - (before == few.end() ? 0 : before->second);
        if (name != "total" && std::labs(more) >= 5) {
            perTicks[name] = more;
            total += more;
        }
    }
    const auto perTick = [&](long calls) { return double(calls) / (kLong - kShort); };
    Figure totalFigure{.build = program.name,
                       .name = "system calls per tick, total",
                       .value = perTick(total),
                       .note = "strace -f -c, every thread"};
    totalFigure.goal = AtMost(4, "two placements, two characters; reading none while no key");
    report.figures.push_back(totalFigure);
    for (const auto& [name, more] : perTicks) {
        report.figures.push_back({.build = program.name,
                                  .name = "system calls per tick, " + name,
                                  .value = perTick(more),
                                  .note = "strace -f -c, every thread"});
    }
}

void MeasureSystemCallsToFirstStar(const ProgramUnderTest& program,
                                   const ProgramUnderTest& baseline, Report& report) {
    const auto strace = StraceFor(program, "system calls to the first star", report);
    if (!strace) {
        return;
    }
    const Counts star = CountToFirstStar(program, *strace, false);
    const Counts plain = CountToFirstStar(baseline, *strace, true);
    report.figures.push_back({.build = program.name,
                              .name = "system calls to the first star",
                              .value = double(Total(star)),
                              .note = ByName(star)});
    report.figures.push_back({.build = program.name,
                              .name = "system calls to the first star, plain C program",
                              .value = double(Total(plain)),
                              .note = ByName(plain)});
}
