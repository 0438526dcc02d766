#include "platform/terminal/key_assembly.h"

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

KeyAssembly::Waiting KeyAssembly::Decode(InputQueue& queue, Clock::time_point now) {
    // Only a key that was already held when the hold ran out is decided as it stands. Bytes
    // held back by a full queue may go on in the terminal, which is read again first.
    const bool final = held_ && now >= HoldEnds();
    std::size_t used = 0;
    bool cutShort = false;
    backlogged_ = false;
    while (used < count_) {
        const Decoded decoded =
            DecodeKey(std::span(bytes_.data() + used, count_ - used), !final, decoder_);
        if (decoded.outcome == Decoded::Outcome::NeedMore) {
            cutShort = true;
            break;
        }
        if (decoded.outcome == Decoded::Outcome::Key) {
            if (!queue.Push(KeyRecord(decoded.key, true))) {
                backlogged_ = true;
                break;
            }
            queue.Push(KeyRecord(decoded.key, false));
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

void KeyAssembly::Drop() {
    count_ = 0;
    decoder_ = {};
    held_ = false;
    backlogged_ = false;
}

}  // namespace terminal
