// Any bytes at all: decoding must end, consume every byte, and never wait on more than one
// sequence's worth of input.
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/terminal/key_decoder.h"

namespace {

void Expect(bool holds) {
    if (!holds) {
        __builtin_trap();
    }
}

void DecodeEverything(std::span<const unsigned char> bytes, bool moreMayFollow) {
    while (!bytes.empty()) {
        Decoded decoded = DecodeKey(bytes, moreMayFollow);
        Expect(decoded.consumed <= bytes.size());
        if (decoded.consumed == 0) {
            Expect(moreMayFollow);
            Expect(bytes.size() <= kMaxSequenceLength + 1);  // an Alt-prefixed sequence at most
            decoded = DecodeKey(bytes, false);               // the hold ran out
            Expect(decoded.consumed > 0 && decoded.consumed <= bytes.size());
        }
        bytes = bytes.subspan(decoded.consumed);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const unsigned char> bytes(data, size);
    DecodeEverything(bytes, false);
    DecodeEverything(bytes, true);
    return 0;
}
