// The screen buffer of a terminal is its window: its size, kept current across resizes.
#pragma once

#include "platform/layer/console_api.h"

namespace terminal {

// The window's size in cells, as the terminal tells it now; a dimension it does not tell is 0.
COORD WindowSize();

// The same, read again only after a resize: for the program's own thread.
COORD ScreenSize();

// Whether the window changed size since the last call (for the input queue's record).
bool TakeResize();

// Called from the resize signal's handler.
void NoteResize();

}  // namespace terminal
