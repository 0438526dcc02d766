#include "platform/terminal/thread_signals.h"

namespace terminal {

sigset_t AllButJobControlStops() {
    sigset_t signals;
    sigfillset(&signals);
    sigdelset(&signals, SIGTTIN);
    sigdelset(&signals, SIGTTOU);
    return signals;
}

// Left as it comes: the kernel writes a handler's frame, as a thread writes its stack.
// NOLINTNEXTLINE(cppcoreguidelines-pro-type-member-init)
AlternateSignalStack::AlternateSignalStack() {
    stack_t stack{};
    stack.ss_sp = memory_;
    stack.ss_size = sizeof memory_;
    sigaltstack(&stack, nullptr);
}

AlternateSignalStack::~AlternateSignalStack() {
    stack_t none{};
    none.ss_flags = SS_DISABLE;
    sigaltstack(&none, nullptr);
}

}  // namespace terminal
