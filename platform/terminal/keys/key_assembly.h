// Bytes read from the terminal on their way into the input queue as key records. A key cut
// short (a lone Esc, or the start of an escape sequence) is held until the rest comes or the
// hold runs out; keys that find the queue full wait here, and nothing more is read meanwhile.
// The terminal's answers about the keyboard protocol are taken out whole wherever they come,
// and so is a key that the terminal's driver would have acted on (Ctrl+C as "CSI 99 ; 5 u"):
// both are told to the caller instead of queued. No I/O and no clock of its own: the caller
// reads the bytes and says what time it is.
#pragma once

#include <termios.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <optional>
#include <span>

#include "platform/terminal/keys/input_queue.h"
#include "platform/terminal/keys/key_decoder.h"
#include "platform/terminal/keys/keyboard_protocol.h"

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

    // What was taken out of the bytes instead of queued, since the last TakeHeard().
    enum class Answer : unsigned char { None, ProtocolFlags, DeviceAttributes };
    struct Heard {
        Answer answer = Answer::None;
        bool flags = false;       // the terminal answered that it speaks the protocol
        bool attributes = false;  // it answered the question's last part
        // A key the driver would have acted on. Decode stops just after it, so that the
        // caller acts on it before anything that came after it is decoded.
        keyboard_protocol::DriverAction action{};
    };

    // The terminal's settings, by which a key the driver would have acted on is told apart.
    // Until they are given, no key is.
    void SetDriverSettings(const termios& settings) { settings_ = settings; }

    // Where the next bytes read go; empty while the queue has no room for what is here.
    std::span<unsigned char> Room();
    // `count` bytes were read into Room() at `now`.
    void Arrived(std::size_t count, Clock::time_point now);

    // Queues each whole key at the front of the bytes as a key press and a release, as far
    // as the queue takes them. Once the hold has run out by `now`, a key cut short is decided
    // as it stands and a sequence broken off is over.
    Waiting Decode(InputQueue& queue, Clock::time_point now);

    Heard TakeHeard();

    void SetAnswerDue(std::optional<Clock::time_point> answersBy) { answersBy_ = answersBy; }
    bool DecideLoneEsc(InputQueue& queue, Clock::time_point now);

    Clock::time_point HoldEnds() const { return lastArrival_ + kHold; }
    // Whether bytes are read and not yet queued.
    bool Holds() const { return count_ > 0; }
    // Forgets what is held: those bytes are taken as part of a key already queued.
    void Drop();

private:
    static constexpr auto kHold = std::chrono::milliseconds(kSplitKeyHoldMs);

    // What `bytes` begin with, if it is an answer or the start of one.
    keyboard_protocol::AnswerMatch AnswerAt(std::span<const unsigned char> bytes,
                                            bool moreMayFollow);

    std::array<unsigned char, 256> bytes_{};
    std::size_t count_ = 0;
    DecoderState decoder_{};
    Clock::time_point lastArrival_{};
    bool held_ = false;        // a key cut short awaits the rest
    bool backlogged_ = false;  // a key awaits room in the queue
    termios settings_{};
    Heard heard_{};
    std::optional<Clock::time_point> answersBy_;
};

}  // namespace terminal
