// What /proc says of a run's processes: their peak memory and the CPU time they used. Where
// there is no /proc (macOS), there is nothing to read and the figures are left out.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

bool HaveProc();

// The processes a run of star is: those of its session (star, and under Wine its console),
// and, for a Wine prefix, every Wine process serving it (the server, its services).
std::vector<pid_t> RunProcesses(pid_t session, const std::string& winePrefix);

long PeakResidentKiB(pid_t pid);  // VmHWM; -1 when the process is gone
double CpuSeconds(pid_t pid);     // user and system, all threads
// The CPU time of the process's threads other than its first: star's terminal reader.
double OtherThreadsCpuSeconds(pid_t pid);
