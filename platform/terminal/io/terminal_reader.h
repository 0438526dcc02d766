// The console's input over a terminal: a reader thread takes the terminal's bytes as they
// arrive, as the Windows console queues each key press the moment it happens, and decodes them
// into key records. Timing is known that way: bytes that arrive together are one key, and an
// Esc that nothing follows within the hold is an Esc, whatever comes later.
//
// The reader is in one of a few states: reading; asked to pause and not yet paused; paused,
// reading nothing while the terminal is someone else's (an interpreter, or the pause); or
// ended, with a terminal that can deliver no more input.
#pragma once

#include <cstddef>

#include "platform/layer/console_api.h"
#include "platform/terminal/keys/input_queue.h"
#include "platform/terminal/keys/key_assembly.h"

namespace terminal {

inline constexpr std::size_t kInputQueueCapacity = InputQueue::kCapacity;

// The reader's thread goes by this name.
inline constexpr char kReaderThreadName[] = "star-input";

// Called on the reader's thread once the terminal can deliver no more input, with 0 when it
// hung up and otherwise the error of the read that failed; the reader has ended then.
using InputEnded = void (*)(int error);

// Starts reading standard input in the background, or resumes a reader that was paused;
// false when no thread can be had for it.
bool StartReading(InputEnded onEnded);

// Pauses the reader: when this returns, nothing of ours reads the terminal until
// ResumeReading. Keys not yet read stay in the terminal, for whoever reads it meanwhile.
void PauseReading();
void ResumeReading();

// Wakes the reader to look at the window size. Safe in a signal handler.
void WakeReader();

// The number of queued records.
std::size_t PendingInput();

// Copies up to `count` of the oldest records; with `take`, removes them. With `take` it waits
// while the queue is empty; 0 then means the terminal can no longer deliver input.
std::size_t CopyInput(INPUT_RECORD* records, std::size_t count, bool take);

// Asks the terminal whether it speaks the keyboard protocol; the reader turns the protocol on
// when the answer says so. Nothing waits for the answer.
void AskAboutTheKeyboard();

// Before the terminal is handed over (to an interpreter, or the shell at exit): waits for
// the answer to that question where it is still due, so that nobody else reads it; at most
// until a second after the question. Reads the terminal itself when the reader is paused,
// which takes key mode: the user's own settings may give a read only whole lines.
void AwaitAnswers();

// With the reader paused: takes one key press, the first queued if there is one, and
// otherwise reads the terminal for it, taking from the terminal no byte beyond that key.
// False when the terminal can deliver no more input.
bool TakeKeyPress();

}  // namespace terminal
