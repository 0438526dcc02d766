// The terminal's settings while a program has the console: keys arrive at once and are not
// echoed; everything else stays as the user had it. The user's settings are saved once,
// before anything changes, and exactly that copy comes back on every way out.
#pragma once

namespace terminal {

// Saves the settings of the terminal on `fd`; false when `fd` is not a terminal.
bool SaveSettings(int fd);

// Keys at once, without echo. Safe to call when already on.
void EnterKeyMode();

// The saved settings, exactly. Safe in a signal handler, and when already off.
void LeaveKeyMode();

// Restores the settings on the signals that end or stop the program, and follows a resize.
// Signals ignored when the program started (nohup) stay ignored.
void HandleSignals();

}  // namespace terminal
