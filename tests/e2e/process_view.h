// What the end-to-end tests see of processes through /proc: a program started by a shell,
// whether it is stopped, and the threads it runs.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// The children of `pid`, from every thread of it.
std::vector<pid_t> ChildrenOf(pid_t pid);

// The state letter of `pid` (R, S, T for stopped, Z, ...), or 0 when there is no such process.
char StateOf(pid_t pid);

// The threads of `pid` that go by `name`.
std::vector<pid_t> ThreadsNamed(pid_t pid, const std::string& name);

// What a run costs, as /proc counts it. Where there is no /proc (macOS), HaveProc() is false
// and there is nothing to read.
bool HaveProc();

// The processes of the session `session` leads (a program started in a pseudo-terminal, and
// under Wine its console), zombies left out.
std::vector<pid_t> ProcessesOfSession(pid_t session);
// Wine's own programs serving the prefix `winePrefix` (its server and services), wherever they
// were started.
std::vector<pid_t> WineProcessesServing(const std::string& winePrefix);

long PeakResidentKiB(pid_t pid);  // VmHWM; -1 when the process is gone
double CpuSeconds(pid_t pid);     // user and system, all threads
// The CPU time of the process's threads other than its first.
double OtherThreadsCpuSeconds(pid_t pid);

struct PageFaults {
    long minor = -1;  // -1 when the process is gone
    long major = -1;
};
PageFaults PageFaultsOf(pid_t pid);  // all threads, so far
