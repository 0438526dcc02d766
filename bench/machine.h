// What else the machine was doing while the benchmark ran, and how many cores it had: the
// figures of a busy-waiting program depend on both.
#pragma once

#include <string>

// The load average over 1, 5 and 15 minutes, as "0.52 0.61 0.70".
std::string LoadAverage();

// The cores this process may run on (fewer than the machine's under `taskset`), as
// "2 of 15".
std::string CoresAvailable();
