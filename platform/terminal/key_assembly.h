// Bytes read from the terminal on their way into the input queue as key records. A key cut
// short (a lone Esc, or the start of an escape sequence) is held until the rest comes or the
// hold runs out; keys that find the queue full wait here, and nothing more is read meanwhile.
// No I/O and no clock of its own: the caller reads the bytes and says what time it is.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <span>

#include "platform/terminal/input_queue.h"
#include "platform/terminal/key_decoder.h"

namespace terminal {

// How long a key cut short is held for the rest of it. Long enough for a sequence that ssh or
// tmux split to come whole; short enough that no person presses Esc and then another key
// within it.
inline constexpr int kSplitKeyHoldMs = 50;

class KeyAssembly {
public:
    using Clock = std::chrono::steady_clock;

    // What turning the bytes into keys waits for.
    enum class Waiting {
        ForBytes,  // nothing is held: the next key
        ForHold,   // the rest of a key cut short, until HoldEnds()
        ForRoom,   // a key taken out of the full queue; read nothing more until then
    };

    // Where the next bytes read go; empty while the queue has no room for what is here.
    std::span<unsigned char> Room();
    // `count` bytes were read into Room() at `now`.
    void Arrived(std::size_t count, Clock::time_point now);

    // Queues each whole key at the front of the bytes as a key press and a release, as far
    // as the queue takes them. Once the hold has run out by `now`, a key cut short is decided
    // as it stands and a sequence broken off is over.
    Waiting Decode(InputQueue& queue, Clock::time_point now);

    Clock::time_point HoldEnds() const { return lastArrival_ + kHold; }
    // Whether bytes are read and not yet queued.
    bool Holds() const { return count_ > 0; }
    // Forgets what is held: those bytes are taken as part of a key already queued.
    void Drop();

private:
    static constexpr auto kHold = std::chrono::milliseconds(kSplitKeyHoldMs);

    std::array<unsigned char, 256> bytes_{};
    std::size_t count_ = 0;
    DecoderState decoder_{};
    Clock::time_point lastArrival_{};
    bool held_ = false;        // a key cut short awaits the rest
    bool backlogged_ = false;  // a key awaits room in the queue
};

}  // namespace terminal
