#include "platform/terminal/keys/key_assembly.h"

#include <algorithm>
#include <cstring>

#include "platform/layer/console_records.h"

namespace terminal {
namespace {

constexpr unsigned char kEsc = 0x1B;

INPUT_RECORD KeyRecord(const DecodedKey& key, bool down) {
    return console_records::KeyRecord(down, key.virtualKeyCode, key.character, key.controlKeyState);
}

// Queues `key` as a press and a release; false, queuing nothing, where the queue refuses it.
bool QueueKey(InputQueue& queue, const DecodedKey& key) {
    if (!queue.Push(KeyRecord(key, true))) {
        return false;
    }
    queue.Push(KeyRecord(key, false));  // a release is always taken, or dropped to make way
    return true;
}

}  // namespace

std::span<unsigned char> KeyAssembly::Room() {
    if (backlogged_) {
        return {};
    }
    return std::span(bytes_).subspan(count_);
}

void KeyAssembly::Arrived(std::size_t count, Clock::time_point now) {
    count_ += count;
    lastArrival_ = now;
    backlogged_ = false;
}

bool KeyAssembly::HasAnswerStart() const {
    return decoder_ == DecoderState{} && MayBeginAnswer(std::span(bytes_.data(), count_));
}

bool KeyAssembly::HasLoneEsc(AnswersBy answersBy) const {
    const bool answerDue = answersBy && lastArrival_ < *answersBy;
    return count_ == 1 && bytes_[0] == kEsc && decoder_ == DecoderState{} && !answerDue;
}

KeyAssembly::Clock::time_point KeyAssembly::HoldEnds(AnswersBy answersBy) const {
    if (HasLoneEsc(answersBy)) {
        return lastArrival_ + kLoneEsc;
    }
    const Clock::time_point holdEnds = lastArrival_ + kHold;
    if (answersBy && HasAnswerStart()) {
        return std::max(*answersBy, holdEnds);
    }
    return holdEnds;
}

KeyAssembly::Waiting KeyAssembly::Decode(InputQueue& queue, Clock::time_point now,
                                         AnswersBy answersBy) {
    // Only a key that was already held when the hold ran out is decided as it stands. Bytes
    // kept back by a full queue may go on in the terminal, which is read again first.
    const bool final = held_ && now >= HoldEnds(answersBy);
    std::size_t used = 0;
    bool cutShort = false;
    bool heard = false;
    backlogged_ = false;
    while (used < count_ && !heard) {
        const std::span<const unsigned char> rest(bytes_.data() + used, count_ - used);
        const Decoded decoded = DecodeKey(rest, !final, decoder_);
        if (decoded.outcome == Decoded::Outcome::NeedMore) {
            cutShort = true;
            break;
        }
        if (decoded.outcome == Decoded::Outcome::Answer) {
            heard_.answer = decoded.answer;
            heard = true;
        } else if (decoded.outcome == Decoded::Outcome::Key) {
            const keyboard_protocol::DriverAction action =
                keyboard_protocol::DriverActionFor(decoded.key, settings_);
            if (action.Any()) {
                heard_.action = action;
                heard = true;
            } else if (!QueueKey(queue, decoded.key)) {
                backlogged_ = true;
                break;
            }
        }
        used += decoded.consumed;
        decoder_ = decoded.state;
    }
    std::memmove(bytes_.data(), bytes_.data() + used, count_ - used);
    count_ -= used;
    if (final && count_ == 0) {
        decoder_ = {};  // a sequence broken off by silence is over
    }
    // What is left after something heard is decided by the same hold, on the next call.
    const bool undecided = heard && final && count_ > 0;
    held_ = !backlogged_ && (cutShort || undecided || decoder_ != DecoderState{});
    return backlogged_ ? Waiting::ForRoom : held_ ? Waiting::ForHold : Waiting::ForBytes;
}

KeyAssembly::Heard KeyAssembly::TakeHeard() {
    const Heard heard = heard_;
    heard_ = {};
    return heard;
}

void KeyAssembly::Drop() {
    count_ = 0;
    decoder_ = {};
    held_ = false;
    backlogged_ = false;
}

}  // namespace terminal
