// Waiting on terminals (and the reader's wake-up pipe): the one place that says how.
#pragma once

#include <poll.h>
#include <time.h>

namespace terminal {

// Waits as poll(2) does, and answers as it does. Linux and the BSDs poll terminals; macOS's
// poll refuses them (POLLNVAL), so a build with STAR_WAIT_WITH_SELECT waits with select(2),
// which reports readability and writability only: no POLLHUP, no POLLERR.
int WaitFor(pollfd* fds, nfds_t count, int timeoutMs);

// Whether a wait reports a hang-up on a terminal it was asked nothing of: poll does, select
// does not, so that a reader waiting for room must look at the terminal itself now and then.
#if defined(STAR_WAIT_WITH_SELECT)
inline constexpr bool kWaitReportsHangUps = false;
#else
inline constexpr bool kWaitReportsHangUps = true;
#endif

// For a wait with a bound: now, and the milliseconds since then, on the monotonic clock. Safe
// in a signal handler.
timespec MonotonicNow();
int MsSince(const timespec& start);

}  // namespace terminal
