// The screen buffer of a terminal is its window: its size, kept current across resizes.
#pragma once

#include "platform/layer/console_api.h"

namespace terminal {

// The window's size in cells; a dimension the terminal does not tell is 0.
COORD ScreenSize();

// Whether the window changed size since the last call (for the input queue's record).
bool TakeResize();

// Called from the resize signal's handler.
void NoteResize();

}  // namespace terminal
