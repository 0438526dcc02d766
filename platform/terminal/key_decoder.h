// Turns the bytes a terminal sends for key presses into keys with Windows virtual-key codes.
// A pure function: no state, no I/O.
#pragma once

#include <cstddef>
#include <optional>
#include <span>

#include "platform/layer/console_api.h"

struct DecodedKey {
    WORD virtualKeyCode;  // 0 for a character that has no key code of its own
    DWORD controlKeyState;
    CHAR character;  // the ASCII character typed, '?' for any other, 0 for none
    friend bool operator==(const DecodedKey&, const DecodedKey&) = default;
};

// Where decoding stands between two calls. The default is between keys; otherwise the bytes
// decoded so far began a sequence that is no key and too long to hold whole, and its rest is
// being passed over.
struct DecoderState {
    unsigned char skipping = 0;
    friend bool operator==(const DecoderState&, const DecoderState&) = default;
};

struct Decoded {
    // Bytes taken from the front. 0 means the bytes so far begin a longer key: wait for more.
    std::size_t consumed;
    // Empty for bytes that are not a key: an unknown, malformed or over-long sequence.
    std::optional<DecodedKey> key;
    // To be passed to the next call.
    DecoderState state{};
};

// The longest escape sequence taken as one; a longer run is cut there, so that garbage can
// never swallow the keys that follow it.
inline constexpr std::size_t kMaxSequenceLength = 32;

// Decodes the key at the front of `bytes`, which must not be empty, from where the previous
// call left off. With `moreMayFollow` false, nothing more is coming for now: a partial
// sequence (a lone Esc above all) is decided as it stands, and at least one byte is consumed.
// After a silence the caller starts again from the default state: a sequence broken off is
// over.
Decoded DecodeKey(std::span<const unsigned char> bytes, bool moreMayFollow,
                  DecoderState state = {});
