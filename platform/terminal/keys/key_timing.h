// How long the terminal's bytes are waited for, in milliseconds: shared by the key assembly
// and the benchmark, which measures what these cost.
#pragma once

namespace terminal {

// How long a key cut short is held for the rest of it. Long enough for a sequence that ssh or
// tmux split to come whole; short enough that no person presses Esc and then another key
// within it.
inline constexpr int kSplitKeyHoldMs = 50;

// A terminal writes each key's bytes at once, so an Esc that has stood alone this long is the
// Esc key, not the start of a sequence; bytes within it of the Esc are one key with it.
inline constexpr int kLoneEscMs = 10;

}  // namespace terminal
