// Descriptions of a terminal of star's own: opened anew, so that flags set on them (O_NONBLOCK)
// change nothing of the descriptions that star shares with the shell, and outlive none of them.
#pragma once

namespace terminal {

// A new description of the terminal on `fd`, for writing without ever blocking; -1 where none
// can be opened. Only for a terminal: a file opened anew would be written from its start.
int OpenOwnDescription(int fd);

// Whether `a` and `b` are descriptors of one terminal.
bool SameTerminal(int a, int b);

}  // namespace terminal
