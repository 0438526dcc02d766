// What each thread of ours needs of signals: the faults it may raise itself, the kernel's
// job-control stops that must reach it, and a stack for handlers that a stack overflow has
// not used up.
#pragma once

#include <signal.h>

#include <memory>

namespace terminal {

// Raised by a thread's own fault, and delivered to that thread, whatever the others block.
inline constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT};

// Every signal but SIGTTIN and SIGTTOU. Those are never held back: with them, the kernel
// stops a job that uses its terminal from the background, as any job, and where no stop can
// happen (an orphaned job) the call fails instead of changing the terminal under the shell.
sigset_t AllButJobControlStops();

// An alternate stack for the calling thread's signal handlers, for as long as this lives: one
// per thread, made on that thread.
class AlternateSignalStack {
public:
    AlternateSignalStack();
    ~AlternateSignalStack();
    AlternateSignalStack(const AlternateSignalStack&) = delete;
    AlternateSignalStack& operator=(const AlternateSignalStack&) = delete;

private:
    std::unique_ptr<char[]> memory_;
};

}  // namespace terminal
