// Who has the terminal, and what that means for it: the one place that changes its settings
// and the keyboard protocol's flag. The user's settings are saved once, before anything
// changes, and exactly that copy comes back on every way out; a terminal left with the
// protocol's flag on would send every key typed at the shell as an escape sequence, so the
// flag is popped wherever star's keys end.
//
// The program's thread makes every change but the last, with its signals blocked,
// so that a handler always finds the terminal as the state says. The handlers' own
// transitions (a stop, the end) are safe in them.
#pragma once

namespace terminal {

enum class Owner : unsigned char {
    User,      // before star takes it, and while an interpreter has it: the user's settings
    Star,      // star's keys: at once, without echo; the protocol's flag pushed if spoken
    Pause,     // star's keys, without the protocol: the pause's one key
    Stopped,   // a stop (Ctrl+Z): the user's settings until the job goes on
    GivenBack  // for good: the process is ending
};

// Saves the settings of the terminal on `fd`; false when `fd` is not a terminal.
bool SaveUserSettings(int fd);

// The terminal is star's: its keys, and the protocol's flag where the terminal has said that it
// speaks it. Does nothing once given back.
void TakeForStar(bool protocolSpoken);
// The terminal is the pause's: star's keys without the protocol.
void TakeForPause();
// The terminal is an interpreter's: the user's own settings, without the protocol.
void LendToInterpreter();

// Who has the terminal now.
Owner CurrentOwner();

// For a stop's handler, and safe in it: the user's settings while stopped, and star's as
// they were once the job goes on. `stop` is called in between, and is where the stop happens.
void StopWith(void (*stop)(int), int number);

// Safe in signal handlers, and from any thread: the user's settings and the terminal's keys as
// they were, for good. From an orphaned background group, where no stop can come, the
// terminal takes the settings only with SIGTTOU blocked; there it is blocked for that alone.
void GiveBackForGood();

}  // namespace terminal
