/*
 * Waits for descriptors to become ready through poll, or through select behind poll's interface,
 * and measures elapsed milliseconds. The select path first rules out descriptors it cannot take,
 * then turns the requested events into two sets, and what select leaves in them into revents. A
 * caller with a bound takes a start time and subtracts MsSince from the bound before each wait.
 */
#include "platform/terminal/io/terminal_wait.h"

#include <fcntl.h>
#include <sys/select.h>

#include <cerrno>
#include <span>

namespace terminal {
namespace {

// What poll would answer for a descriptor select cannot take: one that is not open, or one
// beyond what an fd_set holds.
bool Unwaitable(int fd) { return fd >= FD_SETSIZE || fcntl(fd, F_GETFD) < 0; }

int MarkUnwaitable(std::span<pollfd> fds) {
    int marked = 0;
    for (pollfd& entry : fds) {
        if (entry.fd >= 0 && Unwaitable(entry.fd)) {
            entry.revents = POLLNVAL;
            ++marked;
        }
    }
    return marked;
}

[[maybe_unused]] int SelectFor(std::span<pollfd> fds, int timeoutMs) {
    for (pollfd& entry : fds) {
        entry.revents = 0;
    }
    // Checked before the sets are filled, since FD_SET at or beyond FD_SETSIZE writes outside the
    // set. This returns without waiting, and the other entries keep revents 0 even if they are
    // ready.
    if (const int marked = MarkUnwaitable(fds); marked > 0) {
        return marked;
    }
    fd_set readable;
    fd_set writable;
    FD_ZERO(&readable);
    FD_ZERO(&writable);
    int highest = -1;
    for (const pollfd& entry : fds) {
        if (entry.fd < 0) {
            continue;  // as poll: left out
        }
        if (entry.events & POLLIN) {
            FD_SET(entry.fd, &readable);
        }
        if (entry.events & POLLOUT) {
            FD_SET(entry.fd, &writable);
        }
        highest = entry.fd > highest ? entry.fd : highest;
    }
    using Microseconds = decltype(timeval::tv_usec);  // long on Linux, int on macOS
    // 1500 ms becomes 1 s and 500000 us; for a negative timeout select gets no limit at all.
    timeval limit{.tv_sec = timeoutMs / 1000,
                  .tv_usec = static_cast<Microseconds>(timeoutMs % 1000) * 1000};
    const int ready =
        select(highest + 1, &readable, &writable, nullptr, timeoutMs < 0 ? nullptr : &limit);
    if (ready < 0) {
        // Kept because the fcntl calls in MarkUnwaitable can overwrite errno.
        const int error = errno;
        // A descriptor closed meanwhile: poll says which.
        if (const int marked = error == EBADF ? MarkUnwaitable(fds) : 0; marked > 0) {
            return marked;
        }
        errno = error;
        return -1;
    }
    int answered = 0;
    for (pollfd& entry : fds) {
        if (entry.fd < 0) {
            continue;
        }
        if (FD_ISSET(entry.fd, &readable)) {
            entry.revents = static_cast<short>(entry.revents | POLLIN);
        }
        if (FD_ISSET(entry.fd, &writable)) {
            entry.revents = static_cast<short>(entry.revents | POLLOUT);
        }
        // Counts entries, not bits: one both readable and writable adds 1. After a timeout the
        // sets are empty and the sum is 0.
        answered += entry.revents != 0 ? 1 : 0;
    }
    return answered;
}

}  // namespace

int WaitFor(pollfd* fds, nfds_t count, int timeoutMs) {
#if defined(STAR_WAIT_WITH_SELECT)
    return SelectFor(std::span(fds, count), timeoutMs);
#else
    return poll(fds, count, timeoutMs);
#endif
}

timespec MonotonicNow() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now;
}

int MsSince(const timespec& start) {
    const timespec now = MonotonicNow();
    // The nanosecond part may be negative: from 1.9 s to 2.1 s gives 1000 - 800 = 200.
    return static_cast<int>((now.tv_sec - start.tv_sec) * 1000 +
                            (now.tv_nsec - start.tv_nsec) / 1000000);
}

}  // namespace terminal
