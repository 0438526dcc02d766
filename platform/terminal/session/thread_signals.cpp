#include "platform/terminal/session/thread_signals.h"

#include <algorithm>
#include <cstddef>

namespace terminal {

sigset_t AllButJobControlStops() {
    sigset_t signals;
    sigfillset(&signals);
    sigdelset(&signals, SIGTTIN);
    sigdelset(&signals, SIGTTOU);
    return signals;
}

AlternateSignalStack::AlternateSignalStack() {
    constexpr std::size_t kMinimum = std::size_t{64} * 1024;
    const std::size_t size = std::max(kMinimum, static_cast<std::size_t>(SIGSTKSZ));
    memory_.reset(new char[size]);  // left untouched until a handler runs on it
    stack_t stack{};
    stack.ss_sp = memory_.get();
    stack.ss_size = size;
    sigaltstack(&stack, nullptr);
}

AlternateSignalStack::~AlternateSignalStack() {
    stack_t none{};
    none.ss_flags = SS_DISABLE;
    sigaltstack(&none, nullptr);
}

}  // namespace terminal
