// The program's own numbers that its tests and its benchmark hold it to: how long a tick
// lasts and where the first star is drawn. Plain numbers, so that code that knows nothing of
// the console API can include them.
#pragma once

namespace star {

inline constexpr int kTickMs = 250;      // the star moves one cell a tick
inline constexpr int kStartColumn = 40;  // the first star's cell, counted from 0
inline constexpr int kStartRow = 12;

}  // namespace star
