// Turns the bytes a terminal sends for key presses into keys with Windows virtual-key codes,
// and tells its answers to the question about the keyboard protocol from them: one grammar of
// control sequences for both. A pure function, without I/O: where decoding stands between
// calls is handed back to the caller.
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

// An answer of the terminal to the question about its keyboard (keyboard_protocol::kQuery).
enum class Answer : unsigned char {
    None,
    ProtocolFlags,     // "CSI ? flags u": the terminal speaks the keyboard protocol
    DeviceAttributes,  // "CSI ? parameters c", the primary device attributes: the last answer
};

// Where decoding stands between two calls. The default is between keys. Otherwise the bytes
// decoded so far began something that is no key and too long to keep whole, and its rest is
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
        Answer,      // they are an answer of the terminal: `answer`
        NeedMore,    // the bytes so far begin a longer key or answer: call again with more;
                     // none taken
    };
    Outcome outcome;
    std::size_t consumed;          // bytes taken from the front; 0 with NeedMore
    DecodedKey key{};              // with Key
    Answer answer = Answer::None;  // with Answer
    // To be passed to the next call; with NeedMore, the state that was passed in.
    DecoderState state{};
};

// The longest escape sequence kept whole. The rest of a longer one is passed over, so that
// garbage can never make keys of its own bytes, nor fill the caller's buffer.
inline constexpr std::size_t kMaxSequenceLength = 32;
// Answers may be longer (a terminal's device attributes list all it can do); longer ones
// than this are no answer of a terminal, and are passed over as other sequences are.
inline constexpr std::size_t kMaxAnswerLength = 96;

// Whether `bytes`, all of them, may be the start of an answer: "ESC [", or "ESC [ ?" and
// parameters, shorter than kMaxAnswerLength.
bool MayBeginAnswer(std::span<const unsigned char> bytes);

// Decodes the key at the front of `bytes`, which must not be empty, from where the previous
// call left off (its Decoded::state).
// - With `moreMayFollow`, a key cut short is waited for (NeedMore), but only while what is
//   kept is short: at most kMaxSequenceLength + 1 bytes (an Alt-prefixed sequence), or less
//   than kMaxAnswerLength for the start of an answer.
// - With `moreMayFollow` false, nothing more is coming for now: a partial sequence (a lone Esc
//   above all) is decided as it stands, and at least one byte is consumed.
// - The same bytes decode to the same keys and answers however they are cut into calls, as
//   long as what is kept is passed again with the bytes that follow and the state is carried.
//   Only the number of no-key results in a row may differ: a long sequence is passed over
//   piecewise.
// - A string opens with "ESC ]" (or P, _, ^, X) and one byte more; "ESC ]" with nothing after
//   it is Alt+], as Alt and that key would be. Esc followed by anything but a backslash ends
//   a string and begins the next key, so that Esc and arrows still come through.
// - An Esc just before an answer is the Esc key, never Alt with the answer: no key begins
//   "CSI ?", so "ESC ESC [ ?" is decided at once.
// - After a silence with nothing kept, the caller starts again from the default state: a
//   sequence or string broken off by silence is over, and one whose end never comes cannot
//   swallow the keys typed after it. No call with empty bytes is ever needed.
Decoded DecodeKey(std::span<const unsigned char> bytes, bool moreMayFollow,
                  DecoderState state = {});
