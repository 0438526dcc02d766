// How star keeps time and answers keys, as a person at the terminal feels it: the tick's
// period, an arrow key to the star's turn, and Esc to the final newline, the keys typed at
// phases spread over the whole tick.
#pragma once

#include <optional>
#include <random>

#include "program_under_test.h"
#include "report.h"

// What reading star's output may add to a figure: the pseudo-terminal passing the bytes on
// and the benchmark waking to read them.
inline constexpr double kDeliveryMs = 5;

// One run of `ticks` ticks: the period's error, and arrows typed every eight ticks or so.
// `held`: whether the figures are held to goals (not for Wine's console, which is not ours).
void MeasureTicksAndArrows(const ProgramUnderTest& program, int ticks, bool held,
                           std::mt19937& random, Report& report);

// `runs` runs, each ended by Esc typed at another phase, over a terminal with or without the
// keyboard protocol. `loneEscMs`: how long a bare ESC must have stood before a tick takes it
// for Esc, where star cannot know it at once (none: it knows). `held` as above.
void MeasureEsc(const ProgramUnderTest& program, bool protocolTerminal,
                std::optional<int> loneEscMs, int runs, bool held, std::mt19937& random,
                Report& report);
