// What signals do to the terminal. Every signal whose default action ends the program puts
// the user's settings back first and then ends it by that same signal, so that the shell
// reports it as ever; Ctrl+Z stops with the user's settings and takes the keys back on
// continuing; a resize is queued as a record. Signals ignored when the program started
// (nohup) stay ignored.
#pragma once

#include <signal.h>

namespace terminal {

// Installs the handlers, for the calling thread (the program's) and every thread started
// after it.
void HandleSignals();

// The signal by which another thread has the program's thread end the run; its default is to
// be ignored, and it stays so unless EndRun sent it.
inline constexpr int kRunEndedSignal = SIGURG;

// From any thread but the program's: ends the run on the program's thread, as an ending
// signal would, with the terminal given back and `message` (which must outlive the process)
// on standard error, given up where that takes no output within the handlers' bound, and exit
// status 1.
void EndRun(const char* message);

}  // namespace terminal
