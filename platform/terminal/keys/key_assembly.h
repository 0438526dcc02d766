// Bytes read from the terminal on their way into the input queue as key records. A key cut
// short (a lone Esc, or the start of an escape sequence) is held until the rest comes or the
// hold runs out: a lone Esc's hold is short, as a terminal writes a key's bytes at once, and
// a sequence already begun has a longer one for its rest. Keys that find the queue full wait
// here, and nothing more is read meanwhile.
// The terminal's answers about the keyboard protocol are taken out whole wherever they come,
// and so is a key that the terminal's driver would have acted on (Ctrl+C as "CSI 99 ; 5 u"):
// both are told to the caller instead of queued. No I/O and no clock of its own: the caller
// reads the bytes, says what time it is, and until when the terminal's answers are due.
#pragma once

#include <termios.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <optional>
#include <span>

#include "platform/terminal/keys/input_queue.h"
#include "platform/terminal/keys/key_decoder.h"
#include "platform/terminal/keys/key_timing.h"
#include "platform/terminal/keys/keyboard_protocol.h"

namespace terminal {

class KeyAssembly {
public:
    using Clock = std::chrono::steady_clock;
    using Answer = ::Answer;
    // Until when the terminal's answers to a question about its keyboard are waited for, while
    // its last answer has not come; none when no answer is due. Meanwhile the start of an
    // answer waits for its rest until then, and is never made keys of, however long the
    // terminal takes; a lone Esc waits the whole hold.
    using AnswersBy = std::optional<Clock::time_point>;

    // What turning the bytes into keys waits for.
    enum class Waiting {
        ForBytes,  // nothing is held: the next key
        ForHold,   // the rest of a key cut short (or of an answer) until HoldEnds(...)
        ForRoom,   // a key taken out of the full queue; read nothing more until then
    };

    // What was taken out of the bytes instead of queued: an answer of the terminal, or a key
    // the driver would have acted on. Decode stops just after either, so that the caller
    // handles each before anything that came after it is decoded: take it after every Decode.
    struct Heard {
        Answer answer = Answer::None;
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
    // as the queue takes them, and stops just after anything heard. Once the hold has run out
    // by `now`, a key cut short is decided as it stands and a sequence broken off is over.
    Waiting Decode(InputQueue& queue, Clock::time_point now, AnswersBy answersBy);

    Heard TakeHeard();

    // When what is held is decided as it stands: kLoneEscMs after a lone Esc that came with
    // no answer due; otherwise the split key's hold after the last bytes, or for the start of
    // an answer while one is due, when the answers are due by if later.
    Clock::time_point HoldEnds(AnswersBy answersBy) const;
    // Whether bytes are read and not yet queued.
    bool HasUnqueuedBytes() const { return count_ > 0; }
    // Forgets what is here: those bytes are taken as part of a key already queued.
    void Drop();

private:
    static constexpr auto kHold = std::chrono::milliseconds(kSplitKeyHoldMs);
    static constexpr auto kLoneEsc = std::chrono::milliseconds(kLoneEscMs);

    // Whether what is here, all of it, may begin an answer.
    bool HasAnswerStart() const;
    // Whether what is here is an Esc alone that came while no answer was due: the Esc key
    // once it has stood alone kLoneEscMs.
    bool HasLoneEsc(AnswersBy answersBy) const;

    std::array<unsigned char, 256> bytes_{};
    std::size_t count_ = 0;
    DecoderState decoder_{};
    Clock::time_point lastArrival_{};
    bool held_ = false;        // a key cut short awaits the rest
    bool backlogged_ = false;  // a key awaits room in the queue
    termios settings_{};
    Heard heard_{};
};

}  // namespace terminal
