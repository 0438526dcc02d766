// What signals do to the terminal. Every signal whose default action ends the program puts
// the user's settings back first and then ends it by that same signal, so that the shell
// reports it as ever; Ctrl+Z stops with the user's settings and takes the keys back on
// continuing; a resize is queued as a record. Signals ignored when the program started
// (nohup) stay ignored.
#pragma once

namespace terminal {

// Installs the handlers, for the calling thread and every thread started after it.
void HandleSignals();

}  // namespace terminal
