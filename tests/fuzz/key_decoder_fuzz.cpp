// Any bytes at all: decoding must end, consume every byte, never wait on more than one
// sequence's (or answer's) worth of input, and give the same keys and answers however the
// bytes are cut into reads.
//
// The input's first byte says how many of the bytes after it are chunk lengths (less one),
// taken in turn; the rest is what the terminal sends.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/terminal/keys/key_decoder.h"

namespace {

// A key, an answer, or bytes passed over.
struct Result {
    Decoded::Outcome outcome;
    DecodedKey key;
    Answer answer;
    friend bool operator==(const Result&, const Result&) = default;
};
using Keys = std::vector<Result>;

void Expect(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

// One call, and what must be true of any call.
Decoded Step(std::span<const unsigned char> bytes, bool moreMayFollow, DecoderState state) {
    const Decoded decoded = DecodeKey(bytes, moreMayFollow, state);
    Expect(decoded.consumed <= bytes.size());
    Expect((decoded.outcome == Decoded::Outcome::NeedMore) == (decoded.consumed == 0));
    if (decoded.outcome == Decoded::Outcome::NeedMore) {
        Expect(moreMayFollow);
        // An Alt-prefixed sequence at most, or the start of an answer.
        Expect(bytes.size() <= kMaxSequenceLength + 1 ||
               (MayBeginAnswer(bytes) && bytes.size() < kMaxAnswerLength));
        Expect(decoded.state == state);
    }
    return decoded;
}

// Appends bytes passed over only where the last result is no such: passing over a long
// sequence or string takes one call per piece of it, however it arrives.
void Add(Keys& keys, const Decoded& decoded) {
    constexpr auto kPassedOver = Decoded::Outcome::PassedOver;
    if (decoded.outcome == kPassedOver && !keys.empty() && keys.back().outcome == kPassedOver) {
        return;
    }
    keys.push_back({decoded.outcome, decoded.key, decoded.answer});
}

// All the bytes at once: what the caller does once they are all in and nothing follows.
Keys DecodeWhole(std::span<const unsigned char> bytes) {
    Keys keys;
    DecoderState state;
    while (!bytes.empty()) {
        const Decoded decoded = Step(bytes, false, state);
        Expect(decoded.consumed > 0);
        Add(keys, decoded);
        state = decoded.state;
        bytes = bytes.subspan(decoded.consumed);
    }
    return keys;
}

// The bytes in chunks, each soon after the one before: what is held waits for the next one,
// and only at the end is a key cut short decided as it stands.
Keys DecodeInChunks(std::span<const unsigned char> bytes, std::span<const unsigned char> lengths) {
    Keys keys;
    DecoderState state;
    std::vector<unsigned char> held;
    std::size_t next = 0;
    while (!bytes.empty() || !held.empty()) {
        const bool last = bytes.empty();
        const std::size_t length =
            lengths.empty() ? bytes.size() : std::size_t{lengths[next++ % lengths.size()]} + 1;
        const std::size_t taken = std::min(bytes.size(), length);
        held.insert(held.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(taken));
        bytes = bytes.subspan(taken);
        std::span<const unsigned char> pending(held);
        while (!pending.empty()) {
            const Decoded decoded = Step(pending, !last, state);
            state = decoded.state;
            if (decoded.outcome == Decoded::Outcome::NeedMore) {
                break;
            }
            Add(keys, decoded);
            pending = pending.subspan(decoded.consumed);
        }
        held.erase(held.begin(), held.end() - static_cast<std::ptrdiff_t>(pending.size()));
    }
    return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::span<const unsigned char> input(data, size);
    if (input.empty()) {
        return 0;
    }
    const std::size_t lengthCount = std::min<std::size_t>(input[0] % 8, input.size() - 1);
    const auto lengths = input.subspan(1, lengthCount);
    const auto bytes = input.subspan(1 + lengthCount);
    Expect(DecodeInChunks(bytes, lengths) == DecodeWhole(bytes));
    return 0;
}
