// What a run of star costs the machine: its peak memory and CPU time, summed over the run's
// processes, beside the plain C program's memory; and the system calls a tick makes.
#pragma once

#include "program_under_test.h"
#include "report.h"

// One run of `ticks` ticks with no key typed, read through /proc.
void MeasureMemoryAndCpu(const ProgramUnderTest& program, const ProgramUnderTest& baseline,
                         int ticks, Report& report);

// System calls per tick, by name, of every thread (`strace -f -c`): a long run less a short
// one, so that start and end cancel out.
void MeasureSystemCalls(const ProgramUnderTest& program, Report& report);
