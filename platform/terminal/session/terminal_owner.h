// Who has the terminal, and what that means for it: the one place that changes its settings
// and the keyboard protocol's flag, that knows whether the terminal speaks the protocol, and
// that suspends and releases star's own output. The user's settings are saved once, before
// anything changes, and exactly that copy comes back on every way out; a terminal left with
// the protocol's flag on would send every key typed at the shell as an escape sequence, so
// the flag is popped wherever star's keys end.
//
// The program's thread makes every change but those of the handlers. It keeps its handlers out
// only for calls that never wait, each noted in the state at once, so that a handler always
// finds the terminal as the state says, to the byte of a flag's sequence begun; it waits for a
// terminal that takes no output with every signal let in. The handlers' own transitions (a
// stop, the end) are safe in them, and never wait on the terminal for long: they write through
// a description of the terminal of star's own, which never blocks, and give up past a bound.
#pragma once

#include "platform/terminal/keys/key_assembly.h"
#include "platform/terminal/keys/keyboard_protocol.h"
#include "platform/terminal/session/terminal_state.h"

namespace terminal {

// Saves the settings of the keys' terminal, on `inFd`, and opens star's own description of
// the terminal on `outFd` for the settings and the handlers' writes; false when `inFd` is
// not a terminal.
bool SaveUserSettings(int inFd, int outFd);
// Whether the keys' terminal is the output's: only then do the keys come from where star asks
// about them.
bool KeysComeFromTheOutputsTerminal();

// The terminal is star's: its keys, and the protocol's flag where the terminal has said that
// it speaks it. A push that the terminal takes none of within the bound is given up, for the
// rest of the run: star goes on without the protocol. Does nothing once given back.
void TakeForStar();
// The terminal is the pause's: star's keys without the protocol.
void TakeForPause();
// The terminal is an interpreter's: the user's own settings, without the protocol.
void LendToInterpreter();

// Who has the terminal now.
Owner CurrentOwner();

// Asks the terminal whether it speaks the keyboard protocol. Nothing waits for the answers.
void AskAboutTheKeyboard();
// Before the terminal is lent to an interpreter, which would read them: waits for the answers
// still due, at most until a second after the question.
void AwaitAnswers();

// Until when the answers still due are waited for; none once the last has come, or where the
// terminal was never asked.
KeyAssembly::AnswersBy AnswersDue();

// What the reader heard. Each is called on the reader's thread.
void NoteProtocolSpoken();
void NoteAnswersDone();
// Does what the terminal's driver would have done had the key come as a control character:
// star's output is suspended and released as star's own, never the terminal's, so that
// nothing of it outlives star.
void ActAsTheDriver(const keyboard_protocol::DriverAction& action);
// Keys were typed: where the driver lets suspended output go on any key (IXANY), so does star.
void NoteKeysQueued();

// Whether star's own output is suspended (Ctrl+S in the protocol's form).
bool OutputSuspended();
// Waits while star's own output is suspended; the program's thread, before it writes.
void AwaitOutput();

// For the handler of a stop, and safe in it: where star has the terminal, the user's settings
// while stopped; `stop` is called in between, and is where the stop happens. Once the job goes
// on, the terminal is only marked to be taken back; a stop that never happened (an orphaned
// group's) takes it back at once.
void StopWith(void (*stop)(int), int number);
// For the handler of SIGCONT, and safe in it: after any stop, SIGSTOP's too, the terminal is to
// be taken back.
void NoteContinued();
// Whether the program's thread is changing the terminal now: a stop that the kernel does not
// hold back for it (SIGTTIN, SIGTTOU) waits until it is done, and comes from there, unless a
// continue has come meanwhile.
bool DeferStopWhileChanging(int number);

// Whether the terminal is to be taken back after a continue.
bool TakeBackDue();
// On the program's thread, at each console call: takes the terminal back after a continue, as
// star had it. From the background the kernel stops star here until it is in the foreground.
// True when it was due.
bool TakeBackAfterContinue();

// Safe in signal handlers, and from any thread: the user's settings and the terminal's keys as
// they were, for good. From the background, the settings only where they are still star's: a
// shell that has the terminal may have put its own. From an orphaned background group, where
// no stop can come, the terminal takes them only with SIGTTOU blocked, as in every handler.
void GiveBackForGood();

// The descriptor on which the terminal's foreground group is asked: safe in a handler.
int TerminalFd();

}  // namespace terminal
