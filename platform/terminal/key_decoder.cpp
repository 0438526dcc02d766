#include "platform/terminal/key_decoder.h"

#include <string_view>

namespace {

constexpr unsigned char kBel = 0x07;
constexpr unsigned char kEsc = 0x1B;
using Passing = DecoderState::Passing;

DecodedKey Key(WORD code, DWORD state = 0, CHAR character = 0) { return {code, state, character}; }

Decoded Taken(std::size_t count, DecodedKey key) { return {count, key}; }
Decoded Skipped(std::size_t count, Passing passing = Passing::Nothing) {
    return {count, std::nullopt, {passing}};
}
Decoded Wait(Passing passing = Passing::Nothing) { return {0, std::nullopt, {passing}}; }

// A sequence cut short: its rest may still come; if not, what there is is no key.
Decoded WaitOrSkip(std::size_t length, bool moreMayFollow) {
    return moreMayFollow ? Wait() : Skipped(length);
}

// The keys of a US keyboard that type a digit or punctuation: what each types alone and what
// with Shift.
struct UsKey {
    char plain;
    char shifted;
    WORD code;
};
constexpr UsKey kUsKeys[] = {
    {'`', '~', VK_OEM_3},     {'1', '!', '1'},           {'2', '@', '2'},
    {'3', '#', '3'},          {'4', '$', '4'},           {'5', '%', '5'},
    {'6', '^', '6'},          {'7', '&', '7'},           {'8', '*', '8'},
    {'9', '(', '9'},          {'0', ')', '0'},           {'-', '_', VK_OEM_MINUS},
    {'=', '+', VK_OEM_PLUS},  {'[', '{', VK_OEM_4},      {']', '}', VK_OEM_6},
    {'\\', '|', VK_OEM_5},    {';', ':', VK_OEM_1},      {'\'', '"', VK_OEM_7},
    {',', '<', VK_OEM_COMMA}, {'.', '>', VK_OEM_PERIOD}, {'/', '?', VK_OEM_2},
};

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
    for (const UsKey& key : kUsKeys) {
        if (c == key.plain || c == key.shifted) {
            return Key(key.code, c == key.shifted ? SHIFT_PRESSED : 0, c);
        }
    }
    return Key(0, 0, byte < 0x20 ? CHAR{0} : c);
}

// One UTF-8 character, which no key of a US keyboard types. An invalid or cut-off one is
// taken as far as it goes.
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
        return Wait();
    }
    return Taken(taken, Key(0, 0, '?'));
}

// The xterm modifier parameter: 1 plus a bit each for Shift, Alt, Ctrl and Meta. Kitty's
// higher bits (Caps Lock, Num Lock) change no key.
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

// The parameters of a control sequence, such as "1;5" or kitty's "1;5:3": fields divided by
// ';', each of parts divided by ':'. An empty number counts as 0.
struct Parameters {
    unsigned key = 0;        // the first field: which key, or 1 before a modifier
    unsigned modifiers = 0;  // the second field
    unsigned eventType = 0;  // kitty's part of the second: 1 press, 2 repeat, 3 release
    std::size_t fields = 0;  // 0 when there are no parameters at all
    bool divided = false;    // some field has parts
    char marker = 0;         // a private marker in front: '<', '=', '>' or '?'
    bool wellFormed = true;  // no marker anywhere else
};

constexpr unsigned kKittyRelease = 3;

// The number a field's part is read into; null for those no key needs.
unsigned* NumberAt(Parameters& parameters, std::size_t field, std::size_t part) {
    if (field == 0 && part == 0) {
        return &parameters.key;
    }
    if (field == 1) {
        return part == 0 ? &parameters.modifiers : part == 1 ? &parameters.eventType : nullptr;
    }
    return nullptr;
}

Parameters ParseParameters(std::string_view text) {
    Parameters parameters;
    std::size_t field = 0;
    std::size_t part = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            unsigned* const number = NumberAt(parameters, field, part);
            if (number && *number < 10000) {  // more digits are garbage; keep it from overflowing
                *number = *number * 10 + static_cast<unsigned>(c - '0');
            }
        } else if (c == ';') {
            ++field;
            part = 0;
        } else if (c == ':') {
            ++part;
            parameters.divided = true;
        } else if (i == 0) {
            parameters.marker = c;
        } else {
            parameters.wellFormed = false;
        }
    }
    const bool any = text.size() > (parameters.marker ? 1U : 0U);
    parameters.fields = any ? field + 1 : 0;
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

// The cursor keys, which xterm may send with the modifier as their only parameter.
bool IsCursorKey(unsigned char final) {
    return (final >= 'A' && final <= 'D') || final == 'H' || final == 'F';
}

// rxvt-unicode's arrows with a modifier, "ESC [ a" to "ESC [ d" and "ESC O a" to "ESC O d",
// in the order of "A" to "D"; 0 for any other byte.
WORD ArrowOfLowercase(unsigned char final) {
    return final >= 'a' && final <= 'd' ? KeyOfFinalByte(static_cast<unsigned char>(final - 0x20))
                                        : WORD{0};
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

// Kitty's "CSI number u", where the number is the key's character. Only the ASCII keys are
// known here; kitty's own numbers for other keys are no key.
std::optional<DecodedKey> KittyKey(const Parameters& parameters) {
    const unsigned number = parameters.key;
    const bool ascii = number == 0x09 || number == 0x0D || number == kEsc || number == 0x7F ||
                       (number >= 0x20 && number < 0x7F);
    if (!ascii) {
        return std::nullopt;
    }
    DecodedKey key = SingleByteKey(static_cast<unsigned char>(number));
    key.controlKeyState |= ModifierState(parameters.modifiers);
    return key;
}

// The key a complete CSI sequence names; none for a report or anything unknown.
std::optional<DecodedKey> CsiKey(unsigned char final, const Parameters& parameters) {
    if (!parameters.wellFormed || parameters.fields > 2) {
        return std::nullopt;
    }
    if (final == 'u') {
        return parameters.marker ? std::nullopt : KittyKey(parameters);
    }
    // '>' marks keys under xterm's modifyCursorKeys 3; other markers are reports.
    if (parameters.marker && parameters.marker != '>') {
        return std::nullopt;
    }
    const DWORD modifiers = ModifierState(parameters.modifiers);
    if (final == '~') {
        const WORD code = KeyOfTildeNumber(parameters.key);
        return code ? std::optional(Key(code, modifiers)) : std::nullopt;
    }
    if (parameters.key > 1 && parameters.fields == 1 && IsCursorKey(final)) {
        return Key(KeyOfFinalByte(final), ModifierState(parameters.key));  // "CSI 5 D"
    }
    if (parameters.key > 1) {
        return std::nullopt;  // "CSI 12;40 R", a cursor report, and the like
    }
    if (final == 'Z') {
        return Key(VK_TAB, SHIFT_PRESSED | modifiers);
    }
    if (const WORD arrow = ArrowOfLowercase(final); arrow && parameters.fields == 0) {
        return Key(arrow, SHIFT_PRESSED);
    }
    const WORD code = KeyOfFinalByte(final);
    return code ? std::optional(Key(code, modifiers)) : std::nullopt;
}

struct SequenceEnd {
    enum { Complete, Incomplete, Malformed, Overlong } kind;
    std::size_t length;  // Complete: up to and including the final byte; Malformed: to skip
    std::size_t parametersEnd = 0;  // where intermediate bytes, or the final byte, begin
};

// Finds where the control sequence that starts at `bytes` ends: parameter bytes, then
// intermediate bytes, then one final byte, begun `start` bytes in.
SequenceEnd FindSequenceEnd(std::span<const unsigned char> bytes, std::size_t start,
                            bool allowIntermediates) {
    std::size_t i = start;
    while (i < bytes.size() && i < kMaxSequenceLength && bytes[i] >= 0x30 && bytes[i] <= 0x3F) {
        ++i;
    }
    const std::size_t parametersEnd = i;
    while (allowIntermediates && i < bytes.size() && i < kMaxSequenceLength && bytes[i] >= 0x20 &&
           bytes[i] <= 0x2F) {
        ++i;
    }
    if (i >= kMaxSequenceLength) {
        return {SequenceEnd::Overlong, kMaxSequenceLength};
    }
    if (i == bytes.size()) {
        return {SequenceEnd::Incomplete, i};
    }
    if (bytes[i] >= 0x40 && bytes[i] <= 0x7E) {
        return {SequenceEnd::Complete, i + 1, parametersEnd};
    }
    return {SequenceEnd::Malformed, i};  // the stray byte starts the next key
}

// What a sequence that did not end in a final byte decodes to; nothing for one that did.
std::optional<Decoded> Unfinished(const SequenceEnd& end, bool moreMayFollow) {
    switch (end.kind) {
        case SequenceEnd::Incomplete:
            return WaitOrSkip(end.length, moreMayFollow);
        case SequenceEnd::Malformed:
            return Skipped(end.length);
        case SequenceEnd::Overlong:
            // Too long to hold: what is held is dropped and the rest passed over.
            return Skipped(end.length, Passing::ControlSequence);
        case SequenceEnd::Complete:
            break;
    }
    return std::nullopt;
}

// The rest of an over-long control sequence, up to its final byte. None when the first byte
// is already a stray one, which ends the sequence and is a key of its own.
std::optional<Decoded> PassOverControlSequence(std::span<const unsigned char> bytes) {
    std::size_t i = 0;
    while (i < bytes.size() && bytes[i] >= 0x20 && bytes[i] <= 0x3F) {
        ++i;
    }
    if (i == bytes.size()) {
        return Skipped(i, Passing::ControlSequence);
    }
    if (bytes[i] >= 0x40 && bytes[i] <= 0x7E) {
        return Skipped(i + 1);
    }
    return i == 0 ? std::nullopt : std::optional(Skipped(i));
}

// A string (OSC, DCS, APC, PM or SOS) from `start` on, up to BEL or ST ("ESC \"). Any other
// Esc ends it too and begins the next key, so that a string cut short cannot swallow an Esc
// press. The 8-bit ST is not taken: under UTF-8, 0x9C is part of many characters. None when
// the first byte is such an Esc.
std::optional<Decoded> PassOverString(std::span<const unsigned char> bytes, std::size_t start,
                                      bool moreMayFollow) {
    for (std::size_t i = start; i < bytes.size(); ++i) {
        if (bytes[i] == kBel) {
            return Skipped(i + 1);
        }
        if (bytes[i] != kEsc) {
            continue;
        }
        const bool last = i + 1 == bytes.size();
        if (last && moreMayFollow) {  // it may be the start of ST
            return i == 0 ? Wait(Passing::String) : Skipped(i, Passing::String);
        }
        if (!last && bytes[i + 1] == '\\') {
            return Skipped(i + 2);
        }
        return i == 0 ? std::nullopt : std::optional(Skipped(i));
    }
    return Skipped(bytes.size(), Passing::String);
}

// "ESC [ M" and three bytes: an X10 mouse report, whose bytes are any from 0x20 up.
Decoded DecodeX10Mouse(std::span<const unsigned char> bytes, bool moreMayFollow) {
    constexpr std::size_t kLength = 6;
    std::size_t i = 3;
    while (i < kLength && i < bytes.size() && bytes[i] >= 0x20) {
        ++i;
    }
    if (i < kLength && i == bytes.size()) {
        return WaitOrSkip(i, moreMayFollow);
    }
    return Skipped(i);
}

// The Linux console's F1 to F5: "ESC [ [ A" to "ESC [ [ E".
Decoded DecodeLinuxFunctionKey(std::span<const unsigned char> bytes, bool moreMayFollow) {
    if (bytes.size() == 3) {
        return WaitOrSkip(3, moreMayFollow);
    }
    if (bytes[3] >= 'A' && bytes[3] <= 'E') {
        return Taken(4, Key(static_cast<WORD>(VK_F1 + (bytes[3] - 'A'))));
    }
    return Skipped(3);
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
    if (end.length == 3 && final == 'M') {
        return DecodeX10Mouse(bytes, moreMayFollow);
    }
    if (end.length == 3 && final == '[') {
        return DecodeLinuxFunctionKey(bytes, moreMayFollow);
    }
    // Intermediate bytes make it some other sequence, never a key.
    const bool intermediates = end.parametersEnd != end.length - 1;
    const Parameters parameters = ParseParameters(Text(bytes, 2, end.parametersEnd));
    const std::optional<DecodedKey> key = intermediates ? std::nullopt : CsiKey(final, parameters);
    // Kitty reports releases too; a release is no key press.
    if (!key || parameters.eventType == kKittyRelease) {
        return Skipped(end.length);
    }
    return Taken(end.length, *key);
}

Decoded DecodeSs3(std::span<const unsigned char> bytes, bool moreMayFollow) {
    const SequenceEnd end = FindSequenceEnd(bytes, 2, false);
    if (auto unfinished = Unfinished(end, moreMayFollow)) {
        return *unfinished;
    }
    const unsigned char final = bytes[end.length - 1];
    const Parameters parameters = ParseParameters(Text(bytes, 2, end.length - 1));
    if (parameters.marker || !parameters.wellFormed || parameters.divided) {
        return Skipped(end.length);
    }
    // Some terminals send the modifier alone: "ESC O 5 A" for Ctrl+Up.
    DWORD modifiers = ModifierState(parameters.key);
    WORD code = final == 'M' ? VK_RETURN : KeyOfFinalByte(final);
    if (const WORD arrow = ArrowOfLowercase(final)) {
        code = arrow;
        modifiers |= LEFT_CTRL_PRESSED;
    }
    if (code == 0) {
        return Skipped(end.length);
    }
    return Taken(end.length, Key(code, modifiers));
}

// The bytes after Esc that begin a string: OSC, DCS, APC, PM and SOS.
bool OpensString(unsigned char byte) {
    return byte == ']' || byte == 'P' || byte == '_' || byte == '^' || byte == 'X';
}

Decoded DecodeEscape(std::span<const unsigned char> bytes, bool moreMayFollow) {
    if (bytes.size() == 1) {
        return moreMayFollow ? Wait() : Taken(1, SingleByteKey(kEsc));
    }
    switch (bytes[1]) {
        case '[':
            return DecodeCsi(bytes, moreMayFollow);
        case 'O':
            return DecodeSs3(bytes, moreMayFollow);
        default:
            break;
    }
    // "ESC ]" and the like open a string once anything follows; alone they are Alt and
    // that key ("ESC ]" is Alt+]).
    if (OpensString(bytes[1])) {
        if (bytes.size() > 2) {
            return *PassOverString(bytes, 2, moreMayFollow);
        }
        if (moreMayFollow) {
            return Wait();
        }
    }
    // Esc before another key is that key with Alt, as terminals send Alt (or Option). Two
    // Escs are two Esc presses, unless the second begins a sequence: "ESC ESC [ A" is Alt+Up.
    if (bytes[1] == kEsc) {
        if (bytes.size() == 2) {
            return moreMayFollow ? Wait() : Taken(1, SingleByteKey(kEsc));
        }
        if (bytes[2] != '[' && bytes[2] != 'O') {
            return Taken(1, SingleByteKey(kEsc));
        }
    }
    const Decoded inner = DecodeKey(bytes.subspan(1), moreMayFollow);
    if (inner.consumed == 0) {
        return inner;
    }
    if (!inner.key) {
        return Skipped(1 + inner.consumed, inner.state.passing);
    }
    DecodedKey key = *inner.key;
    key.controlKeyState |= LEFT_ALT_PRESSED;
    return Taken(1 + inner.consumed, key);
}

// The rest of what an earlier call began to pass over; none once that is over.
std::optional<Decoded> ContinuePassing(std::span<const unsigned char> bytes, bool moreMayFollow,
                                       DecoderState state) {
    switch (state.passing) {
        case Passing::ControlSequence:
            return PassOverControlSequence(bytes);
        case Passing::String:
            return PassOverString(bytes, 0, moreMayFollow);
        case Passing::Nothing:
            break;
    }
    return std::nullopt;
}

Decoded DecodeFromBetweenKeys(std::span<const unsigned char> bytes, bool moreMayFollow) {
    const unsigned char first = bytes[0];
    if (first == kEsc) {
        return DecodeEscape(bytes, moreMayFollow);
    }
    if (first >= 0x80) {
        return DecodeUtf8(bytes, moreMayFollow);
    }
    return Taken(1, SingleByteKey(first));
}

}  // namespace

Decoded DecodeKey(std::span<const unsigned char> bytes, bool moreMayFollow, DecoderState state) {
    if (auto passed = ContinuePassing(bytes, moreMayFollow, state)) {
        return *passed;
    }
    Decoded decoded = DecodeFromBetweenKeys(bytes, moreMayFollow);
    if (decoded.consumed == 0) {
        decoded.state = state;  // nothing is decided yet: a call with more bytes begins here
    }
    return decoded;
}
