// How star keeps time and answers keys, as a person at the terminal feels it: the tick's
// period, an arrow key to the star's turn, and Esc to the final newline, the keys typed at
// phases spread over the whole tick.
#pragma once

#include <random>
#include <string>

#include "program_under_test.h"
#include "report.h"

// One run of `ticks` ticks: the period's error, and arrows typed every eight ticks or so.
void MeasureTicksAndArrows(const ProgramUnderTest& program, int ticks, std::mt19937& random,
                           Report& report);

// `runs` runs, each ended by Esc typed at another phase, over a terminal with or without the
// keyboard protocol. `bound` is what holds for Esc to the final newline on this build and
// terminal.
void MeasureEsc(const ProgramUnderTest& program, bool protocolTerminal, int runs,
                const std::string& bound, std::mt19937& random, Report& report);
