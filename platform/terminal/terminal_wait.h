// Waiting on terminals (and the reader's wake-up pipe): the one place that says how.
#pragma once

#include <poll.h>

namespace terminal {

// poll(2). Linux and the BSDs poll terminals; macOS's poll refuses them (POLLNVAL), so a
// build there would wait with select(2) here instead.
inline int WaitFor(pollfd* fds, nfds_t count, int timeoutMs) { return poll(fds, count, timeoutMs); }

}  // namespace terminal
