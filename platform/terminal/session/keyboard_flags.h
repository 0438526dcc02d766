// Whether star has the keyboard protocol's flag pushed onto the terminal, and the writes that
// change that. A terminal left with it on would send every key typed at the shell after star
// as an escape sequence, so it is popped wherever key mode is left, signal handlers included.
#pragma once

namespace terminal {

// The terminal has said that it speaks the protocol.
void NoteKeyboardProtocol();

// Pushes the flag where the terminal speaks the protocol and it is not pushed yet. Call it
// only while the program has the terminal in key mode.
void PushKeyboardFlags();

// Pops the flag where it is pushed.
void PopKeyboardFlags();

// For signal handlers, and safe in them: pops the flag where it is pushed, and pushes nothing until
// ReleaseKeyboardFlags; for good when that never comes (the process is ending).
void HoldKeyboardFlags();
// Ends the hold. Where `mayPush`, pushes the flag again if the hold popped it or a push was
// asked for meanwhile.
void ReleaseKeyboardFlags(bool mayPush);

}  // namespace terminal
