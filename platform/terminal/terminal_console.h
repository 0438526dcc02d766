// The console that the program is given before main, as Windows gives it one: the terminal
// it was started in, in key mode, with a reader taking its keys.
#pragma once

namespace terminal {

// Lends the terminal to an interpreter or the pause: the reader is paused and the keyboard
// protocol turned off, and the terminal stays so until the program makes a console call
// again, which takes it back (key mode, the protocol and the reader). What is typed after the loan
// ends stays in the terminal for the shell.
void LendTerminal();

}  // namespace terminal
