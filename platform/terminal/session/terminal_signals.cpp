#include "platform/terminal/session/terminal_signals.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/terminal/io/own_description.h"
#include "platform/terminal/io/terminal_reader.h"
#include "platform/terminal/io/terminal_wait.h"
#include "platform/terminal/io/terminal_writer.h"
#include "platform/terminal/io/window_size.h"
#include "platform/terminal/session/terminal_owner.h"
#include "platform/terminal/thread_signals.h"

namespace terminal {
namespace {

// The signals whose default action ends the process, but for the faults and those of the
// real-time range.
constexpr int kEndingSignals[] = {
    SIGHUP,  SIGINT,  SIGQUIT,   SIGTERM, SIGUSR1,   SIGUSR2,
    SIGPIPE, SIGALRM, SIGXCPU,   SIGXFSZ, SIGVTALRM, SIGPROF,
#if defined(__linux__)  // elsewhere SIGIO's default is to be ignored, and these do not exist
    SIGPOLL, SIGPWR,  SIGSTKFLT,
#endif
#if defined(SIGEMT)
    SIGEMT,
#endif
};

// Here only async-signal-safe calls: the handlers may interrupt anything, malloc included.

// Every handler gives errno back as it found it: the code it interrupted may be about to read it.
class ErrnoKept {
public:
    ErrnoKept() : saved_(errno) {}
    ~ErrnoKept() { errno = saved_; }
    ErrnoKept(const ErrnoKept&) = delete;
    ErrnoKept& operator=(const ErrnoKept&) = delete;

private:
    int saved_;
};

void OnEndingSignal(int number) {
    const ErrnoKept kept;
    GiveBackForGood();  // an answer still due cannot be waited for here
    // Nothing to be done here if either fails: the process is ending.
    static_cast<void>(signal(number, SIG_DFL));
    static_cast<void>(raise(number));  // delivered, with the default action, once this returns
}

// Every signal that ends star through a handler of ours; set once, before any is handled.
sigset_t endingSignals;

// The stop itself: SIGTSTP's own default action, which the kernel drops where no shell could
// continue the program (an orphaned process group: star as a window's own command); the run
// then goes on. While stopped, a signal that ends star is let in, to end it once it goes on,
// as it ends any job: whatever the stop interrupted.
void StopByDefault(int number) {
    struct sigaction ours {};
    struct sigaction stop {};
    stop.sa_handler = SIG_DFL;
    sigemptyset(&stop.sa_mask);
    sigaction(number, &stop, &ours);
    sigset_t stopOrEnd = endingSignals;
    sigaddset(&stopOrEnd, number);
    static_cast<void>(raise(number));                   // blocked while this handler runs
    pthread_sigmask(SIG_UNBLOCK, &stopOrEnd, nullptr);  // taken now: stopped here, or dropped
    pthread_sigmask(SIG_BLOCK, &stopOrEnd, nullptr);
    sigaction(number, &ours, nullptr);
}

pthread_t programThread;

// Ctrl+Z, and SIGTTIN and SIGTTOU: where star is the terminal's foreground group, each stops
// it with the user's settings, and the keys are taken back once it goes on. Anywhere else
// the stop is the kernel's own and touches nothing: a caught SIGTTOU is blocked here, so that
// a change of the terminal from the background would go through.
void OnStopSignal(int number) {
    const ErrnoKept kept;
    // Stops happen on the program's thread, the one that takes the signals that end star: so
    // that one of those ends a stopped star once it goes on.
    if (pthread_equal(pthread_self(), programThread) == 0) {
        pthread_kill(programThread, number);
        return;
    }
    // A terminal that is not star's own to ask (no controlling terminal, or it has gone) has
    // no other foreground group to spare.
    if (const pid_t foreground = tcgetpgrp(TerminalFd());
        foreground > 0 && foreground != getpgrp()) {
        StopByDefault(number);
        return;
    }
    if (DeferStopWhileChanging(number)) {
        return;
    }
    StopWith(StopByDefault, number);
}

void OnContinue(int) {
    const ErrnoKept kept;
    NoteContinued();
}

void OnResize(int) {
    const ErrnoKept kept;
    NoteResize();
    WakeReader();  // it queues the resize record
}

// The message of a run that another thread ended, once it is set, and where it goes: star's own
// description of standard error's terminal, or -1 for standard error itself.
std::atomic<const char*> endMessage{nullptr};
static_assert(std::atomic<const char*>::is_always_lock_free);
std::atomic<int> endMessageFd{-1};

// The message, on a standard error that takes no output (a terminal whose output is stopped, a
// pipe nobody reads) given up as the handlers' writes are: the exit comes whatever happens to it.
void SayWhyTheRunEnded(const char* message) {
    const std::size_t length = std::strlen(message);
    if (const int own = endMessageFd.load(); own >= 0) {
        WriteWithin(own, message, length, kBoundedWriteMs);
        return;
    }
    pollfd error{STDERR_FILENO, POLLOUT, 0};
    if (WaitFor(&error, 1, kBoundedWriteMs) > 0 && (error.revents & POLLOUT) != 0) {
        [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, message, length);
    }
}

// A run ended by another thread ends here, on the program's thread, as a signal would end it:
// never in the middle of a change of the terminal. Otherwise this signal is ignored, as its
// default is.
void OnRunEnded(int) {
    const char* const message = endMessage.load();
    if (message == nullptr) {
        return;
    }
    GiveBackForGood();
    SayWhyTheRunEnded(message);
    _exit(1);
}

struct sigaction Ours(void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    // No handler of ours runs inside another: they share the terminal's settings. Nor is one
    // stopped by the terminal while it changes it from the background: the stops' own handler
    // stops where it decides to, and lets in what ends star meanwhile.
    sigfillset(&action.sa_mask);
    // The alternate stack: a fault may have come from a stack that has no room left.
    action.sa_flags = SA_RESTART | SA_ONSTACK;
    return action;
}

// Takes the signal, unless it was ignored where star started, in one call: with signals
// blocked, one that comes while an ignored signal briefly has our handler waits, and is
// dropped once it is ignored again.
void Handle(int number, void (*handler)(int)) {
    const struct sigaction ours = Ours(handler);
    struct sigaction before {};
    if (sigaction(number, &ours, &before) == 0 && before.sa_handler == SIG_IGN) {
        sigaction(number, &before, nullptr);
    }
}

}  // namespace

void HandleSignals() {
    static AlternateSignalStack programThreadStack;  // until the process exits
    const SignalsBlocked blocked;
    sigemptyset(&endingSignals);
    const auto handleEnding = [](int number) {
        sigaddset(&endingSignals, number);
        Handle(number, OnEndingSignal);
    };
    for (int number : kEndingSignals) {
        handleEnding(number);
    }
    for (int number : kFaultSignals) {
        handleEnding(number);
    }
#if defined(SIGRTMIN)
    for (int number = SIGRTMIN; number <= SIGRTMAX; ++number) {
        handleEnding(number);
    }
#endif
    sigaddset(&endingSignals, kRunEndedSignal);
    programThread = pthread_self();
    for (int number : {SIGTSTP, SIGTTIN, SIGTTOU}) {
        Handle(number, OnStopSignal);
    }
    Handle(SIGCONT, OnContinue);
    Handle(SIGWINCH, OnResize);
    const struct sigaction runEnded = Ours(OnRunEnded);
    sigaction(kRunEndedSignal, &runEnded, nullptr);  // ignored or not, it ignores all but EndRun's
}

void EndRun(const char* message) {
    if (isatty(STDERR_FILENO) != 0) {
        endMessageFd = OpenOwnDescription(STDERR_FILENO);
    }
    endMessage = message;
    pthread_kill(programThread, kRunEndedSignal);
}

}  // namespace terminal
