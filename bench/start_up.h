// How long a build takes from being started to its first star, beside the plain C program
// that only draws one, linked the same way: runs taken in turns, so that the machine's load
// falls on both alike. With them, the page faults each had taken by its first star and the C
// program's memory then.
#pragma once

#include "program_under_test.h"
#include "report.h"

void MeasureStartUp(const ProgramUnderTest& program, const ProgramUnderTest& baseline, int runs,
                    Report& report);
