#pragma once
// How long the terminal backend holds a key cut short, and a lone Esc, for the rest of it.
namespace terminal { inline constexpr int kSplitKeyHoldMs = 50; inline constexpr int kLoneEscMs = 10; }
