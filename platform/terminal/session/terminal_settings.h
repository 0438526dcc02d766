// The terminal's settings while a program has the console: keys arrive at once and are not
// echoed; everything else stays as the user had it. The user's settings are saved once,
// before anything changes, and exactly that copy comes back on every way out.
#pragma once

namespace terminal {

// Saves the settings of the terminal on `fd`; false when `fd` is not a terminal.
bool SaveSettings(int fd);

// Keys at once, without echo. Safe to call when already on; does nothing once the settings
// are back for good.
void EnterKeyMode();

// The saved settings, exactly, where key mode is on; settings that are not ours (an
// interpreter's, while it runs) are not touched.
void LeaveKeyMode();

// The same, and key mode never again: the process is about to end.
void LeaveKeyModeForGood();

// For signal handlers, which must not take locks: whether key mode is on, and the settings
// put on the terminal without changing that.
bool InKeyMode();
void ApplySavedSettings();
void ApplyKeyMode();

}  // namespace terminal
