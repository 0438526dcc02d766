// What each thread of ours needs of signals: the faults it may raise itself, the kernel's
// job-control stops that must reach it, and a stack for handlers that a stack overflow has
// not used up.
#pragma once

#include <signal.h>

#include <memory>

namespace terminal {

// Raised by a thread's own fault, and delivered to that thread, whatever the others block.
inline constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT};

// Every signal but SIGTTIN and SIGTTOU. Those are never blocked here: with them, the kernel
// stops a job that uses its terminal from the background, as any job, and where no stop can
// happen (an orphaned job) the call fails instead of changing the terminal under the shell.
// The one exception is giving the user's own settings back (terminal_owner.cpp).
sigset_t AllButJobControlStops();

// Keeps the calling thread's signal handlers out for as long as this lives: while what they
// read (the terminal's settings, the keyboard protocol's flag) and what is true disagree.
class SignalsBlocked {
public:
    SignalsBlocked() {
        const sigset_t ours = AllButJobControlStops();
        pthread_sigmask(SIG_BLOCK, &ours, &before_);
    }
    ~SignalsBlocked() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
    SignalsBlocked(const SignalsBlocked&) = delete;
    SignalsBlocked& operator=(const SignalsBlocked&) = delete;

private:
    sigset_t before_{};
};

// An alternate stack for the calling thread's signal handlers, for as long as this lives: one
// per thread, installed on that thread.
class AlternateSignalStack {
public:
    // The memory for one, to be made on a thread before it starts another: the new thread's
    // first allocation would cost it a malloc arena of its own.
    static std::unique_ptr<char[]> Memory();

    explicit AlternateSignalStack(std::unique_ptr<char[]> memory = Memory());
    ~AlternateSignalStack();
    AlternateSignalStack(const AlternateSignalStack&) = delete;
    AlternateSignalStack& operator=(const AlternateSignalStack&) = delete;

private:
    std::unique_ptr<char[]> memory_;
};

}  // namespace terminal
