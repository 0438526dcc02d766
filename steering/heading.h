// Where the star is going, and how far one tick takes it.
#pragma once

#include <cstdint>

#include "platform/platform_api.h"

enum class Heading { None, Up, Down, Left, Right };

struct Cell {
    std::int32_t column;
    std::int32_t row;
    friend bool operator==(const Cell&, const Cell&) = default;
};

// The heading after `key`: the arrow keys set it, every other key leaves it as it was.
Heading HeadingAfterKey(WORD key, Heading heading);

// The cell one step from `cell` in the heading's direction. The position is never limited,
// so a step past the integer's range wraps around instead of overflowing.
Cell StepFrom(Cell cell, Heading heading);
