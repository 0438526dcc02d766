/*
 * Builds the signal mask that SignalsBlocked applies, and allocates, installs and removes each
 * thread's handler stack.
 */
#include "platform/terminal/session/thread_signals.h"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace terminal {

sigset_t AllButJobControlStops() {
    sigset_t signals;
    sigfillset(&signals);
    sigdelset(&signals, SIGTTIN);
    sigdelset(&signals, SIGTTOU);
    return signals;
}

namespace {

std::size_t StackSize() {
    constexpr std::size_t kMinimum = std::size_t{64} * 1024;
    return std::max(kMinimum, static_cast<std::size_t>(SIGSTKSZ));
}

}  // namespace

std::unique_ptr<char[]> AlternateSignalStack::Memory() {
    // Plain new[] leaves the bytes uninitialised; std::make_unique would write zeros through them
    // all.
    return std::unique_ptr<char[]>(new char[StackSize()]);  // untouched until a handler runs
}

AlternateSignalStack::AlternateSignalStack(std::unique_ptr<char[]> memory)
    : memory_(std::move(memory)) {
    stack_t stack{};
    stack.ss_sp = memory_.get();
    // The size isn't passed in, so `memory` must hold at least StackSize() bytes, as Memory()'s
    // does.
    stack.ss_size = StackSize();
    sigaltstack(&stack, nullptr);
}

AlternateSignalStack::~AlternateSignalStack() {
    stack_t none{};
    none.ss_flags = SS_DISABLE;
    // Runs before memory_ is freed, so the kernel never keeps a freed stack.
    sigaltstack(&none, nullptr);
}

}  // namespace terminal
