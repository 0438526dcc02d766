#include "platform/terminal/io/own_description.h"

#include <fcntl.h>
#include <sys/stat.h>
#if defined(__linux__)
#include <sys/sysmacros.h>
#endif
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <span>
#include <string_view>
#include <system_error>

namespace terminal {
namespace {

// Opens `name`, kept only where it is the terminal on `fd` by `same`.
int OpenAs(const char* name, int flags, int fd, bool (*same)(int, int)) {
    const int opened = open(name, flags);
    if (opened >= 0 && !same(opened, fd)) {
        close(opened);
        return -1;
    }
    return opened;
}

#if defined(__linux__)
// `prefix` and then `number` in `name`; false where they do not fit. Not snprintf: the C
// library's formatting would be paged in for this alone, before the first star.
bool Numbered(std::span<char> name, std::string_view prefix, unsigned long number) {
    if (prefix.size() >= name.size()) {
        return false;
    }
    char* const digits = std::copy(prefix.begin(), prefix.end(), name.data());
    const std::to_chars_result end = std::to_chars(digits, &name.back(), number);
    if (end.ec != std::errc{}) {
        return false;
    }
    *end.ptr = '\0';
    return true;
}

// Whether `a` and `b` are one file: one pseudo-terminal of one devpts, not the same number of
// another one (a container mounts its own).
bool SameFile(int a, int b) {
    struct stat first {};
    struct stat second {};
    return fstat(a, &first) == 0 && fstat(b, &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

// Opens the pseudo-terminal on `fd` by its name, /dev/pts/N, read from its device number:
// the way that stays out of /proc, whose first use by a process costs more than the rest of
// star's start beyond its floor. -1 for any other terminal, or a name that is not it.
int OpenPseudoTerminal(int fd, int flags) {
    constexpr unsigned kPseudoTerminalMajor = 136;  // Linux's Unix 98 pseudo-terminals
    struct stat status {};
    char name[32];
    if (fstat(fd, &status) != 0 || !S_ISCHR(status.st_mode) ||
        major(status.st_rdev) != kPseudoTerminalMajor ||
        !Numbered(name, "/dev/pts/", minor(status.st_rdev))) {
        return -1;
    }
    return OpenAs(name, flags, fd, SameFile);
}
#endif

}  // namespace

bool SameTerminal(int a, int b) {
    struct stat first {};
    struct stat second {};
    return fstat(a, &first) == 0 && fstat(b, &second) == 0 && first.st_rdev == second.st_rdev;
}

int OpenOwnDescription(int fd) {
    constexpr int kFlags = O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    char name[PATH_MAX];
#if defined(__linux__)
    if (const int opened = OpenPseudoTerminal(fd, kFlags); opened >= 0) {
        return opened;
    }
    // Opens the terminal anew, whatever name it has in this mount namespace.
    if (Numbered(name, "/proc/self/fd/", static_cast<unsigned long>(fd))) {
        if (const int opened = open(name, kFlags); opened >= 0) {
            return opened;
        }
    }
#endif
    if (ttyname_r(fd, name, sizeof name) != 0) {
        return -1;
    }
    return OpenAs(name, kFlags, fd, SameTerminal);
}

}  // namespace terminal
