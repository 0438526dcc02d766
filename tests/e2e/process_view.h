// What the end-to-end tests see of processes through /proc: a program started by a shell,
// whether it is stopped, and the threads it runs; and orphans handed to the test.
#pragma once

#include <sys/prctl.h>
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
