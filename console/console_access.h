// The three console operations the steering loop needs. They keep no state between calls.
#pragma once

#include <cstdint>

#include "platform/platform_api.h"

// Moves the console cursor to (column, row). Only the low 16 bits of each count; a cell the
// console refuses leaves the cursor where it was.
void PlaceCursor(std::int32_t column, std::int32_t row);

// The virtual-key code of the oldest pending key-down event, or 0 when there is none.
// Takes nothing out of the input queue.
WORD PeekKeyDown();

// Takes input events up to and including the oldest key-down event and returns its code.
// Waits while no key-down event is queued; returns 0 only when the console cannot be read.
WORD ReadKeyDown();
