#include "platform/terminal/keys/key_assembly.h"

#include <cstring>

#include "platform/layer/console_records.h"

namespace terminal {
namespace {

INPUT_RECORD KeyRecord(const DecodedKey& key, bool down) {
    return console_records::KeyRecord(down, key.virtualKeyCode, key.character, key.controlKeyState);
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

keyboard_protocol::AnswerMatch KeyAssembly::AnswerAt(std::span<const unsigned char> bytes,
                                                     bool moreMayFollow) {
    using Kind = keyboard_protocol::AnswerMatch::Kind;
    const keyboard_protocol::AnswerMatch match =
        keyboard_protocol::MatchAnswer(bytes, moreMayFollow);
    heard_.flags = heard_.flags || match.kind == Kind::Flags;
    heard_.attributes = heard_.attributes || match.kind == Kind::Attributes;
    return match;
}

KeyAssembly::Waiting KeyAssembly::Decode(InputQueue& queue, Clock::time_point now) {
    using Kind = keyboard_protocol::AnswerMatch::Kind;
    // Only a key that was already held when the hold ran out is decided as it stands. Bytes
    // held back by a full queue may go on in the terminal, which is read again first.
    const bool final = held_ && now >= HoldEnds();
    std::size_t used = 0;
    bool cutShort = false;
    bool acted = false;
    backlogged_ = false;
    while (used < count_ && !acted) {
        std::span<const unsigned char> rest(bytes_.data() + used, count_ - used);
        bool moreMayFollow = !final;
        if (decoder_ == DecoderState{}) {
            const keyboard_protocol::AnswerMatch answer = AnswerAt(rest, !final);
            if (answer.kind == Kind::Partial) {
                cutShort = true;
                break;
            }
            if (answer.kind != Kind::None) {
                used += answer.length;
                continue;
            }
            // An Esc just before an answer is a key of its own, not Alt with the answer.
            if (rest.size() > 1 && rest[0] == 0x1B &&
                keyboard_protocol::MatchAnswer(rest.subspan(1), !final).kind != Kind::None) {
                rest = rest.first(1);
                moreMayFollow = false;
            }
        }
        const Decoded decoded = DecodeKey(rest, moreMayFollow, decoder_);
        if (decoded.outcome == Decoded::Outcome::NeedMore) {
            cutShort = true;
            break;
        }
        if (decoded.outcome == Decoded::Outcome::Key) {
            const keyboard_protocol::DriverAction action =
                keyboard_protocol::DriverActionFor(decoded.key, settings_);
            if (action.Any()) {
                heard_.action = action;
                acted = true;
            } else if (!queue.Push(KeyRecord(decoded.key, true))) {
                backlogged_ = true;
                break;
            } else {
                queue.Push(KeyRecord(decoded.key, false));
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
    held_ = !backlogged_ && (cutShort || decoder_ != DecoderState{});
    return backlogged_ ? Waiting::ForRoom : held_ ? Waiting::ForHold : Waiting::ForBytes;
}

bool KeyAssembly::DecideLoneEsc(InputQueue& queue, Clock::time_point now) {
    if (count_ != 1 || bytes_[0] != 0x1B || answersBy_ || decoder_ != DecoderState{} ||
        now < lastArrival_ + std::chrono::milliseconds(10)) {
        return false;
    }
    const DecodedKey esc{VK_ESCAPE, 0, 0x1B};
    if (!queue.Push(KeyRecord(esc, true))) {
        return false;
    }
    queue.Push(KeyRecord(esc, false));
    Drop();
    return true;
}

KeyAssembly::Heard KeyAssembly::TakeHeard() {
    Heard heard = heard_;
    heard.answer = heard.flags        ? Answer::ProtocolFlags
                   : heard.attributes ? Answer::DeviceAttributes
                                      : Answer::None;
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
