// What a run of star costs the machine: its peak memory and CPU time, summed over the run's
// processes (under Wine, its console and the server and services serving its prefix).
#pragma once

#include "program_under_test.h"
#include "report.h"

// One run of `ticks` ticks with no key typed, read through /proc. `winePrefix`: the prefix
// whose Wine processes serve the run, empty for none.
void MeasureMemoryAndCpu(const ProgramUnderTest& program, const std::string& winePrefix, int ticks,
                         Report& report);
