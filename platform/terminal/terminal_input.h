// The console's input over a terminal: a reader thread takes the terminal's bytes as they
// arrive, as the Windows console queues each key press the moment it happens, and decodes them
// into key records. Timing is known that way: bytes that arrive together are one key, and an
// Esc that nothing follows within the hold is an Esc, whatever comes later.
//
// Without the reader (in a child process after fork, where no thread of ours runs), the
// calls read the terminal themselves.
#pragma once

#include <cstddef>

#include "platform/layer/console_api.h"
#include "platform/terminal/input_queue.h"

namespace terminal {

inline constexpr std::size_t kInputQueueCapacity = InputQueue::kCapacity;

// How long a key cut short (a lone Esc, or the start of an escape sequence) is held for the
// rest of it. Long enough for a sequence that ssh or tmux split to come whole; short enough
// that no person presses Esc and then another key within it.
inline constexpr int kSplitKeyHoldMs = 50;

// Starts reading standard input in the background, or resumes a reader that was stopped.
// `onGone` runs on the reader's thread once the terminal can no longer deliver input (hung up
// or closed); the reader stops then.
void StartReading(void (*onGone)());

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

}  // namespace terminal
