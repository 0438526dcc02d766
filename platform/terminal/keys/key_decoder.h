// Turns the bytes a terminal sends for key presses into keys with Windows virtual-key codes.
// A pure function, without I/O: where decoding stands between calls is handed back to the
// caller.
#pragma once

#include <cstddef>
#include <span>

#include "platform/layer/console_api.h"

struct DecodedKey {
    WORD virtualKeyCode;  // 0 for a character that no key of a US keyboard types
    DWORD controlKeyState;
    CHAR character;  // the ASCII character typed, '?' for any other, 0 for none
    friend bool operator==(const DecodedKey&, const DecodedKey&) = default;
};

// Where decoding stands between two calls. The default is between keys. Otherwise the bytes
// decoded so far began something that is no key and too long to hold whole, and its rest is
// being passed over: a control sequence beyond kMaxSequenceLength, up to its final byte, or a
// string (OSC, DCS, APC, PM or SOS), up to BEL or ESC \.
struct DecoderState {
    enum class Passing : unsigned char { Nothing, ControlSequence, String };
    Passing passing = Passing::Nothing;
    friend bool operator==(const DecoderState&, const DecoderState&) = default;
};

struct Decoded {
    enum class Outcome : unsigned char {
        Key,         // the first `consumed` bytes are `key`
        PassedOver,  // they are no key: an unknown, malformed or over-long sequence, a
                     // string, or a key's release
        NeedMore,    // the bytes so far begin a longer key: call again with more; none taken
    };
    Outcome outcome;
    std::size_t consumed;  // bytes taken from the front; 0 with NeedMore
    DecodedKey key{};      // with Key
    // To be passed to the next call; with NeedMore, the state that was passed in.
    DecoderState state{};
};

// The longest escape sequence held whole. The rest of a longer one is passed over, so that
// garbage can never make keys of its own bytes, nor fill the caller's buffer.
inline constexpr std::size_t kMaxSequenceLength = 32;

// Decodes the key at the front of `bytes`, which must not be empty, from where the previous
// call left off (its Decoded::state).
// - With `moreMayFollow`, a key cut short is waited for (NeedMore), but only while what is
//   held is short: at most kMaxSequenceLength + 1 bytes (an Alt-prefixed sequence).
// - With `moreMayFollow` false, nothing more is coming for now: a partial sequence (a lone Esc
//   above all) is decided as it stands, and at least one byte is consumed.
// - The same bytes decode to the same keys however they are cut into calls, as long as what
//   is held is passed again with the bytes that follow and the state is carried. Only the
//   number of no-key results in a row may differ: a long sequence is passed over piecewise.
// - A string opens with "ESC ]" (or P, _, ^, X) and one byte more; "ESC ]" with nothing after
//   it is Alt+], as Alt and that key would be. Esc followed by anything but a backslash ends
//   a string and begins the next key, so that Esc and arrows still come through.
// - After a silence with nothing held, the caller starts again from the default state: a
//   sequence or string broken off by silence is over, and one whose end never comes cannot
//   swallow the keys typed after it. No call with empty bytes is ever needed.
Decoded DecodeKey(std::span<const unsigned char> bytes, bool moreMayFollow,
                  DecoderState state = {});
