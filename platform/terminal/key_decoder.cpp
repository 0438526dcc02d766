#include "platform/terminal/key_decoder.h"

#include <string_view>

namespace {

constexpr unsigned char kEsc = 0x1B;
constexpr std::size_t kWaitForMore = 0;

DecodedKey Key(WORD code, DWORD state = 0, CHAR character = 0) { return {code, state, character}; }

Decoded Taken(std::size_t count, DecodedKey key) { return {count, key}; }
Decoded Skipped(std::size_t count) { return {count, std::nullopt}; }

// A byte that is a key on its own: a control character or printable ASCII.
DecodedKey SingleByteKey(unsigned char byte) {
    const auto c = static_cast<CHAR>(byte);
    switch (byte) {
        case 0x00:
            return Key(VK_SPACE, LEFT_CTRL_PRESSED);
        case 0x08:
        case 0x7F:
            return Key(VK_BACK, 0, 0x08);
        case 0x09:
            return Key(VK_TAB, 0, c);
        case 0x0A:  // Enter, once the terminal has turned its carriage return into a newline
        case 0x0D:
            return Key(VK_RETURN, 0, 0x0D);
        case kEsc:
            return Key(VK_ESCAPE, 0, c);
        case ' ':
            return Key(VK_SPACE, 0, c);
        default:
            break;
    }
    if (byte >= 0x01 && byte <= 0x1A) {
        return Key(static_cast<WORD>('A' + byte - 1), LEFT_CTRL_PRESSED, c);
    }
    if (byte >= 'a' && byte <= 'z') {
        return Key(static_cast<WORD>(byte - 'a' + 'A'), 0, c);
    }
    if (byte >= 'A' && byte <= 'Z') {
        return Key(byte, SHIFT_PRESSED, c);
    }
    if (byte >= '0' && byte <= '9') {
        return Key(byte, 0, c);
    }
    return Key(0, 0, byte < 0x20 ? CHAR{0} : c);
}

// One UTF-8 character, which has no key code of its own. An invalid or cut-off one is taken
// as far as it goes.
Decoded DecodeUtf8(std::span<const unsigned char> bytes, bool moreMayFollow) {
    const unsigned char lead = bytes[0];
    const std::size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                               : lead >= 0xE0 && lead <= 0xEF ? 3
                               : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                              : 1;
    std::size_t taken = 1;
    while (taken < length && taken < bytes.size() && (bytes[taken] & 0xC0) == 0x80) {
        ++taken;
    }
    if (taken < length && taken == bytes.size() && moreMayFollow) {
        return {kWaitForMore, std::nullopt};
    }
    return Taken(taken, Key(0, 0, '?'));
}

// The xterm modifier parameter: 1 plus a bit each for Shift, Alt, Ctrl and Meta.
DWORD ModifierState(unsigned parameter) {
    if (parameter < 2) {
        return 0;
    }
    const unsigned bits = parameter - 1;
    DWORD state = 0;
    if (bits & 1) {
        state |= SHIFT_PRESSED;
    }
    if (bits & (2 | 8)) {
        state |= LEFT_ALT_PRESSED;
    }
    if (bits & 4) {
        state |= LEFT_CTRL_PRESSED;
    }
    return state;
}

// The numbers in a parameter string such as "1;5"; an empty one counts as 0.
struct Parameters {
    unsigned first = 0;
    unsigned second = 0;
    bool plain = true;  // only digits and ';': no private marker such as '<' or '?'
};

Parameters ParseParameters(std::string_view text) {
    Parameters parameters;
    unsigned* const fields[] = {&parameters.first, &parameters.second};
    std::size_t index = 0;
    for (char c : text) {
        if (c == ';') {
            parameters.plain = parameters.plain && ++index < 2;
        } else if (c < '0' || c > '9') {
            parameters.plain = false;
        } else if (index < 2 && *fields[index] < 10000) {
            *fields[index] = *fields[index] * 10 + static_cast<unsigned>(c - '0');
        }
    }
    return parameters;
}

// The key a final byte names, in CSI or SS3 form; 0 when it names none.
WORD KeyOfFinalByte(unsigned char final) {
    switch (final) {
        case 'A':
            return VK_UP;
        case 'B':
            return VK_DOWN;
        case 'C':
            return VK_RIGHT;
        case 'D':
            return VK_LEFT;
        case 'H':
            return VK_HOME;
        case 'F':
            return VK_END;
        case 'P':
        case 'Q':
        case 'R':
        case 'S':
            return static_cast<WORD>(VK_F1 + (final - 'P'));
        default:
            return 0;
    }
}

// The key of "CSI number ~".
WORD KeyOfTildeNumber(unsigned number) {
    switch (number) {
        case 1:
        case 7:
            return VK_HOME;
        case 2:
            return VK_INSERT;
        case 3:
            return VK_DELETE;
        case 4:
        case 8:
            return VK_END;
        case 5:
            return VK_PRIOR;
        case 6:
            return VK_NEXT;
        default:
            break;
    }
    if (number >= 11 && number <= 15) {
        return static_cast<WORD>(VK_F1 + (number - 11));
    }
    if (number >= 17 && number <= 21) {
        return static_cast<WORD>(VK_F1 + 5 + (number - 17));
    }
    if (number == 23 || number == 24) {
        return static_cast<WORD>(VK_F1 + 10 + (number - 23));
    }
    return 0;
}

struct SequenceEnd {
    enum { Complete, Incomplete, Malformed } kind;
    std::size_t length;  // Complete: up to and including the final byte; Malformed: to skip
};

// Finds where the control sequence that starts at `bytes` ends: parameter bytes, then
// intermediate bytes, then one final byte, begun `start` bytes in.
SequenceEnd FindSequenceEnd(std::span<const unsigned char> bytes, std::size_t start,
                            bool allowIntermediates) {
    std::size_t i = start;
    while (i < bytes.size() && i < kMaxSequenceLength && bytes[i] >= 0x30 && bytes[i] <= 0x3F) {
        ++i;
    }
    while (allowIntermediates && i < bytes.size() && i < kMaxSequenceLength && bytes[i] >= 0x20 &&
           bytes[i] <= 0x2F) {
        ++i;
    }
    if (i >= kMaxSequenceLength) {
        return {SequenceEnd::Malformed, kMaxSequenceLength};
    }
    if (i == bytes.size()) {
        return {SequenceEnd::Incomplete, i};
    }
    if (bytes[i] >= 0x40 && bytes[i] <= 0x7E) {
        return {SequenceEnd::Complete, i + 1};
    }
    return {SequenceEnd::Malformed, i};  // the stray byte starts the next key
}

// A sequence cut short: its rest may still come; if not, what there is is no key.
Decoded WaitOrSkip(std::size_t length, bool moreMayFollow) {
    return moreMayFollow ? Decoded{kWaitForMore, std::nullopt} : Skipped(length);
}

// What a sequence that did not end in a final byte decodes to; nothing for one that did.
std::optional<Decoded> Unfinished(const SequenceEnd& end, bool moreMayFollow) {
    switch (end.kind) {
        case SequenceEnd::Incomplete:
            return WaitOrSkip(end.length, moreMayFollow);
        case SequenceEnd::Malformed:
            return Skipped(end.length);
        case SequenceEnd::Complete:
            break;
    }
    return std::nullopt;
}

std::string_view Text(std::span<const unsigned char> bytes, std::size_t from, std::size_t to) {
    return {reinterpret_cast<const char*>(bytes.data()) + from, to - from};
}

Decoded DecodeCsi(std::span<const unsigned char> bytes, bool moreMayFollow) {
    const SequenceEnd end = FindSequenceEnd(bytes, 2, true);
    if (auto unfinished = Unfinished(end, moreMayFollow)) {
        return *unfinished;
    }
    const unsigned char final = bytes[end.length - 1];
    // The Linux console's F1 to F5: "ESC [ [ A" to "ESC [ [ E".
    if (final == '[' && end.length == 3) {
        if (bytes.size() == 3) {
            return WaitOrSkip(3, moreMayFollow);
        }
        if (bytes[3] >= 'A' && bytes[3] <= 'E') {
            return Taken(4, Key(static_cast<WORD>(VK_F1 + (bytes[3] - 'A'))));
        }
        return Skipped(3);
    }
    // Intermediate bytes and private markers make it a report or a private sequence.
    const Parameters parameters = ParseParameters(Text(bytes, 2, end.length - 1));
    if (!parameters.plain) {
        return Skipped(end.length);
    }
    if (final == 'Z' && parameters.first <= 1) {
        return Taken(end.length, Key(VK_TAB, SHIFT_PRESSED | ModifierState(parameters.second)));
    }
    WORD code = 0;
    if (final == '~') {
        code = KeyOfTildeNumber(parameters.first);
    } else if (parameters.first <= 1) {
        // "CSI 1;5 A" carries modifiers; "CSI 12;40 R" (a cursor report) is no key.
        code = KeyOfFinalByte(final);
    }
    if (code == 0) {
        return Skipped(end.length);
    }
    return Taken(end.length, Key(code, ModifierState(parameters.second)));
}

Decoded DecodeSs3(std::span<const unsigned char> bytes, bool moreMayFollow) {
    const SequenceEnd end = FindSequenceEnd(bytes, 2, false);
    if (auto unfinished = Unfinished(end, moreMayFollow)) {
        return *unfinished;
    }
    const unsigned char final = bytes[end.length - 1];
    const Parameters parameters = ParseParameters(Text(bytes, 2, end.length - 1));
    const WORD code = final == 'M' ? VK_RETURN : KeyOfFinalByte(final);
    if (code == 0 || !parameters.plain) {
        return Skipped(end.length);
    }
    // Some terminals send the modifier alone: "ESC O 5 A" for Ctrl+Up.
    return Taken(end.length, Key(code, ModifierState(parameters.first)));
}

Decoded DecodeEscape(std::span<const unsigned char> bytes, bool moreMayFollow) {
    if (bytes.size() == 1) {
        return moreMayFollow ? Decoded{kWaitForMore, std::nullopt} : Taken(1, SingleByteKey(kEsc));
    }
    switch (bytes[1]) {
        case '[':
            return DecodeCsi(bytes, moreMayFollow);
        case 'O':
            return DecodeSs3(bytes, moreMayFollow);
        default:
            break;
    }
    // Esc before another key is that key with Alt, as terminals send Alt (or Option). Two
    // Escs are two Esc presses, unless the second begins a sequence: "ESC ESC [ A" is Alt+Up.
    if (bytes[1] == kEsc) {
        if (bytes.size() == 2) {
            return moreMayFollow ? Decoded{kWaitForMore, std::nullopt}
                                 : Taken(1, SingleByteKey(kEsc));
        }
        if (bytes[2] != '[' && bytes[2] != 'O') {
            return Taken(1, SingleByteKey(kEsc));
        }
    }
    const Decoded inner = DecodeKey(bytes.subspan(1), moreMayFollow);
    if (inner.consumed == kWaitForMore) {
        return inner;
    }
    if (!inner.key) {
        return Skipped(1 + inner.consumed);
    }
    DecodedKey key = *inner.key;
    key.controlKeyState |= LEFT_ALT_PRESSED;
    return Taken(1 + inner.consumed, key);
}

}  // namespace

Decoded DecodeKey(std::span<const unsigned char> bytes, bool moreMayFollow, DecoderState) {
    const unsigned char first = bytes[0];
    if (first == kEsc) {
        return DecodeEscape(bytes, moreMayFollow);
    }
    if (first >= 0x80) {
        return DecodeUtf8(bytes, moreMayFollow);
    }
    return Taken(1, SingleByteKey(first));
}
