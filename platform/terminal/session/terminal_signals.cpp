#include "platform/terminal/session/terminal_signals.h"

#include <signal.h>

#include <cerrno>

#include "platform/terminal/io/terminal_reader.h"
#include "platform/terminal/io/window_size.h"
#include "platform/terminal/session/keyboard_flags.h"
#include "platform/terminal/session/terminal_settings.h"
#include "platform/terminal/session/thread_signals.h"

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

void OnEndingSignal(int number) {
    if (InKeyMode()) {
        ApplySavedSettings();  // what an interpreter has on the terminal is the interpreter's
    }
    HoldKeyboardFlags();  // for good. An answer still due cannot be waited for here.
    // Nothing to be done here if either fails: the process is ending.
    static_cast<void>(signal(number, SIG_DFL));
    static_cast<void>(raise(number));  // delivered, with the default action, once this returns
}

// Ctrl+Z: stops with the user's settings and takes the keys back on continuing. The stop is
// SIGTSTP's own default action, which the kernel drops where no shell could continue the
// program (an orphaned process group: star as a window's own command); the run then goes on.
void OnStopSignal(int number) {
    const int savedErrno = errno;
    const bool keys = InKeyMode();
    if (keys) {
        ApplySavedSettings();
    }
    HoldKeyboardFlags();  // the shell's keys come as they would without star
    struct sigaction ours {};
    struct sigaction stop {};
    stop.sa_handler = SIG_DFL;
    sigemptyset(&stop.sa_mask);
    sigaction(number, &stop, &ours);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, number);
    static_cast<void>(raise(number));              // held while this handler runs
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);  // taken now: stopped here, or dropped
    pthread_sigmask(SIG_BLOCK, &only, nullptr);
    sigaction(number, &ours, nullptr);
    if (keys && InKeyMode()) {
        ApplyKeyMode();
    }
    ReleaseKeyboardFlags(keys && InKeyMode());
    errno = savedErrno;
}

void OnResize(int) {
    NoteResize();
    WakeReader();  // it queues the resize record
}

void Handle(int number, void (*handler)(int)) {
    struct sigaction current {};
    if (sigaction(number, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) {
        return;
    }
    struct sigaction action {};
    action.sa_handler = handler;
    // No handler of ours runs inside another: they share the terminal's settings.
    action.sa_mask = AllButJobControlStops();
    // The alternate stack: a fault may have come from a stack that has no room left.
    action.sa_flags = SA_RESTART | SA_ONSTACK;
    sigaction(number, &action, nullptr);
}

}  // namespace

void HandleSignals() {
    static const AlternateSignalStack programThreadStack;  // until the process exits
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
    Handle(SIGTSTP, OnStopSignal);
    Handle(SIGWINCH, OnResize);
}

}  // namespace terminal
