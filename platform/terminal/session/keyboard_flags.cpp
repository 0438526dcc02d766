#include "platform/terminal/session/keyboard_flags.h"

#include <time.h>
#include <unistd.h>

#include <atomic>
#include <string_view>

#include "platform/terminal/io/terminal_writer.h"
#include "platform/terminal/keys/keyboard_protocol.h"
#include "platform/terminal/session/thread_signals.h"

namespace terminal {
namespace {

// Pushing: the push is being written, by the reader's thread or with the writer's signals
// held. Held: a signal handler has popped it and nothing may push it meanwhile.
enum class Flags : unsigned char { Off, Pushing, On, Held };
std::atomic<Flags> flags{Flags::Off};
std::atomic<bool> supported{false};
std::atomic<bool> poppedByHold{false};
std::atomic<bool> askedWhileHeld{false};
static_assert(std::atomic<Flags>::is_always_lock_free);

// write(2) and poll(2) alone: safe in a signal handler.
void Write(std::string_view bytes) {
    [[maybe_unused]] const bool written = WriteAll(STDOUT_FILENO, bytes.data(), bytes.size());
}

void Push() {
    Flags expected = Flags::Off;
    if (!flags.compare_exchange_strong(expected, Flags::Pushing)) {
        if (expected == Flags::Held) {
            askedWhileHeld = true;
        }
        return;
    }
    Write(keyboard_protocol::kPush);
    expected = Flags::Pushing;
    flags.compare_exchange_strong(expected, Flags::On);  // a handler may hold it by now
}

// A handler that comes while the reader's thread writes the push lets it finish, so that
// its pop comes after it; a push held up for longer (output stopped by Ctrl+S) is popped at
// once, its pop queued behind it in the terminal.
void AwaitPush() {
    for (int waited = 0; waited < 100 && flags.load() == Flags::Pushing; ++waited) {
        const timespec millisecond{0, 1'000'000};
        nanosleep(&millisecond, nullptr);
    }
}

// Turns the flag off, into `next`; whether it was pushed. Leaves a hold alone, but for
// another handler's.
bool TakeOff(Flags next) {
    AwaitPush();
    Flags was = flags.load();
    while ((was != Flags::Held || next == Flags::Held) && !flags.compare_exchange_weak(was, next)) {
    }
    if (was == Flags::On || was == Flags::Pushing) {
        Write(keyboard_protocol::kPop);
        return true;
    }
    return false;
}

}  // namespace

void NoteKeyboardProtocol() { supported = true; }

void PushKeyboardFlags() {
    if (supported.load()) {
        const SignalsHeld held;
        Push();
    }
}

void PopKeyboardFlags() {
    const SignalsHeld held;
    TakeOff(Flags::Off);
}

void HoldKeyboardFlags() {
    if (TakeOff(Flags::Held)) {
        poppedByHold = true;
    }
}

void ReleaseKeyboardFlags(bool mayPush) {
    const bool again = poppedByHold.exchange(false) || askedWhileHeld.exchange(false);
    Flags expected = Flags::Held;
    flags.compare_exchange_strong(expected, Flags::Off);
    if (mayPush && again && supported.load()) {
        Push();
    }
}

}  // namespace terminal
