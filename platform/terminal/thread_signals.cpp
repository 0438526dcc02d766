#include "platform/terminal/thread_signals.h"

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

void UseAlternateSignalStack() {
    // Kept for the thread's life, which is the program's: never freed.
    constexpr std::size_t kMinimum = 64 * 1024;
    const std::size_t size = std::max(kMinimum, static_cast<std::size_t>(SIGSTKSZ));
    stack_t stack{};
    stack.ss_sp = new char[size];
    stack.ss_size = size;
    sigaltstack(&stack, nullptr);
}

}  // namespace terminal
