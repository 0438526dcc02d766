#include "platform/terminal/session/terminal_signals.h"

#include <signal.h>

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/terminal/io/terminal_reader.h"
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

// The stop itself: SIGTSTP's own default action, which the kernel drops where no shell could
// continue the program (an orphaned process group: star as a window's own command); the run
// then goes on.
void StopByDefault(int number) {
    struct sigaction ours {};
    struct sigaction stop {};
    stop.sa_handler = SIG_DFL;
    sigemptyset(&stop.sa_mask);
    sigaction(number, &stop, &ours);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, number);
    static_cast<void>(raise(number));              // blocked while this handler runs
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);  // taken now: stopped here, or dropped
    pthread_sigmask(SIG_BLOCK, &only, nullptr);
    sigaction(number, &ours, nullptr);
}

pthread_t programThread;

// Ctrl+Z, and SIGTTIN and SIGTTOU: where star is the terminal's foreground group, each stops
// it with the user's settings, and the keys are taken back once it goes on. Anywhere else
// the stop is the kernel's own and touches nothing: a caught SIGTTOU is blocked here, so that
// a change of the terminal from the background would go through.
void OnStopSignal(int number) {
    const ErrnoKept kept;
    // A terminal that is not star's own to ask (no controlling terminal, or it has gone) has
    // no other foreground group to spare.
    if (const pid_t foreground = tcgetpgrp(TerminalFd());
        foreground > 0 && foreground != getpgrp()) {
        StopByDefault(number);
        return;
    }
    // Changes of the terminal are the program thread's, which blocks signals for them; but
    // these two it may not block.
    if (pthread_equal(pthread_self(), programThread) == 0) {
        pthread_kill(programThread, number);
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

// The message of a run that another thread ended, once it is set.
std::atomic<const char*> endMessage{nullptr};
static_assert(std::atomic<const char*>::is_always_lock_free);

// A run ended by another thread ends here, on the program's thread, as a signal would end it:
// never in the middle of a change of the terminal. Otherwise this signal is ignored, as its
// default is.
void OnRunEnded(int) {
    const char* const message = endMessage.load();
    if (message == nullptr) {
        return;
    }
    GiveBackForGood();
    // One try: standard error may be that terminal too, or one that holds its output back.
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, message, std::strlen(message));
    _exit(1);
}

struct sigaction Ours(void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    // No handler of ours runs inside another: they share the terminal's settings.
    action.sa_mask = AllButJobControlStops();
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
    for (int number : kEndingSignals) {
        Handle(number, OnEndingSignal);
    }
    for (int number : kFaultSignals) {
        Handle(number, OnEndingSignal);
    }
#if defined(SIGRTMIN)
    for (int number = SIGRTMIN; number <= SIGRTMAX; ++number) {
        Handle(number, OnEndingSignal);
    }
#endif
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
    endMessage = message;
    pthread_kill(programThread, kRunEndedSignal);
}

}  // namespace terminal
