// What each thread of ours needs of signals: the faults it may raise itself, the kernel's
// job-control stops that must reach it, and a stack for handlers that a stack overflow has
// not used up.
#pragma once

#include <signal.h>

#include <cstddef>

namespace terminal {

// Raised by a thread's own fault, and delivered to that thread, whatever the others block.
inline constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT};

// Every signal but SIGTTIN and SIGTTOU. Those are never blocked by a thread's own code: with
// them, the kernel stops a job that uses its terminal from the background, as any job, and
// where no stop can happen (an orphaned job) the call fails instead of changing the terminal
// under the shell. The exceptions are the handlers, which block every signal, the reader's
// thread, which lets SIGTTIN alone in and only while it reads (terminal_reader.cpp), and giving
// the user's own settings back (terminal_owner.cpp).
sigset_t AllButJobControlStops();

// Keeps the calling thread's signal handlers out for as long as this lives: for a call that
// never waits, while what they read (the terminal's settings, the keyboard protocol's flag)
// and what is true disagree. Never around a wait: the program's thread must always be able to
// take a signal that ends star. A stop in such a call (SIGTTOU from the background) lets those
// signals in while it lasts.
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
// per thread, installed on that thread. Its memory is its own, untouched until a handler
// runs: static for the program's thread, and for another thread a frame at the top of its own
// stack, which an overflow at the bottom leaves alone. Neither allocates.
class AlternateSignalStack {
public:
    // Well above the frame the kernel writes for a handler on today's processors, the widest
    // vector registers included (x86's AMX, arm64's SVE).
    static constexpr std::size_t kBytes = std::size_t{64} * 1024;

    AlternateSignalStack();
    ~AlternateSignalStack();
    AlternateSignalStack(const AlternateSignalStack&) = delete;
    AlternateSignalStack& operator=(const AlternateSignalStack&) = delete;

private:
    alignas(16) char memory_[kBytes];  // NOLINT(cppcoreguidelines-avoid-c-arrays): the kernel's
};

}  // namespace terminal
