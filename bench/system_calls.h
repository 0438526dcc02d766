// The system calls a build makes, as strace sees them (every thread: `strace -f`): per tick
// of a run with no key, and before its first star, beside the plain C program's. Without
// strace the figures say so.
#pragma once

#include "program_under_test.h"
#include "report.h"

// Per tick, by name: a long run less a short one (`strace -f -c`), so that start and end
// cancel out.
void MeasureSystemCallsPerTick(const ProgramUnderTest& program, Report& report);

// From exec up to the first write of a star, by name (`strace -f`), for the build and for
// `baseline`.
void MeasureSystemCallsToFirstStar(const ProgramUnderTest& program,
                                   const ProgramUnderTest& baseline, Report& report);
