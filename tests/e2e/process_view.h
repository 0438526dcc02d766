// What the end-to-end tests see of processes through /proc: a program started by a shell,
// whether it is stopped, and the threads it runs; orphans handed to the test, and no core files.
#pragma once

#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/types.h>

#include <string>
#include <vector>

// The children of `pid`, from every thread of it.
std::vector<pid_t> ChildrenOf(pid_t pid);

// The state letter of `pid` (R, S, T for stopped, Z, ...), or 0 when there is no such process.
char StateOf(pid_t pid);

// The threads of `pid` that go by `name`.
std::vector<pid_t> ThreadsNamed(pid_t pid, const std::string& name);

// Makes this process the one that orphaned descendants are handed to, for as long as it lives.
class AdoptsOrphans {
public:
    AdoptsOrphans() { prctl(PR_SET_CHILD_SUBREAPER, 1); }
    ~AdoptsOrphans() { prctl(PR_SET_CHILD_SUBREAPER, 0); }
    AdoptsOrphans(const AdoptsOrphans&) = delete;
    AdoptsOrphans& operator=(const AdoptsOrphans&) = delete;
};

// No core files from the processes started while this lives: the signals that dump core would
// leave them behind.
class NoCoreFiles {
public:
    NoCoreFiles() {
        getrlimit(RLIMIT_CORE, &before_);
        const rlimit none{0, before_.rlim_max};
        setrlimit(RLIMIT_CORE, &none);
    }
    ~NoCoreFiles() { setrlimit(RLIMIT_CORE, &before_); }
    NoCoreFiles(const NoCoreFiles&) = delete;
    NoCoreFiles& operator=(const NoCoreFiles&) = delete;

private:
    rlimit before_{};
};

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
