// The console's input queue over a terminal: bytes read from it, decoded into key records.
#pragma once

#include <cstddef>

#include "platform/layer/console_api.h"

namespace terminal {

// Most records the queue holds; what does not fit waits in the terminal, in order.
inline constexpr std::size_t kInputQueueCapacity = 512;

// How long a key cut short at the end of what the terminal had ready (a lone Esc, or the
// start of an escape sequence) is held for the rest of it to arrive.
inline constexpr int kSplitKeyHoldMs = 50;

// Brings what the terminal has ready into the queue; returns the number of queued records.
std::size_t FillInputQueue();

// Copies up to `count` of the oldest records; with `take`, removes them. Waits while the
// queue is empty only when `take` is set.
std::size_t CopyInput(INPUT_RECORD* records, std::size_t count, bool take);

}  // namespace terminal
