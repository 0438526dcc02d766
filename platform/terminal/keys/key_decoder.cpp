#include "platform/terminal/keys/key_decoder.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "platform/terminal/keys/ctrl_encoding.h"

namespace {

constexpr unsigned char kBel = 0x07;
constexpr unsigned char kEsc = 0x1B;
using Passing = DecoderState::Passing;

DecodedKey Key(WORD code, DWORD state = 0, CHAR character = 0) { return {code, state, character}; }

using Outcome = Decoded::Outcome;

Decoded Taken(std::size_t count, DecodedKey key) { return {Outcome::Key, count, key}; }
Decoded Skipped(std::size_t count, Passing passing = Passing::Nothing) {
    return {Outcome::PassedOver, count, {}, Answer::None, {passing}};
}
Decoded Wait(Passing passing = Passing::Nothing) {
    return {Outcome::NeedMore, 0, {}, Answer::None, {passing}};
}
Decoded Answered(std::size_t count, Answer answer) {
    return {Outcome::Answer, count, {}, answer, {}};
}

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

// The key that types a printable ASCII character.
DecodedKey PrintableKey(unsigned char byte) {
    const auto c = static_cast<CHAR>(byte);
    if (byte == ' ') {
        return Key(VK_SPACE, 0, c);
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
    return Key(0, 0, c);
}

// A byte that is a key on its own: a control character or printable ASCII.
DecodedKey SingleByteKey(unsigned char byte) {
    const auto c = static_cast<CHAR>(byte);
    switch (byte) {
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
        default:
            break;
    }
    if (byte >= 0x20) {
        return PrintableKey(byte);
    }
    // Any other control character is the key that sends it with Ctrl.
    const std::optional<char> character = ctrl_encoding::CharacterWithCtrl(byte);
    if (!character) {
        return Key(0);
    }
    DecodedKey key = PrintableKey(static_cast<unsigned char>(*character));
    key.controlKeyState |= LEFT_CTRL_PRESSED;
    key.character = c;
    return key;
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
// ';', each of parts divided by ':'. An empty number counts as 0; one past the largest a key
// can have is kept as kTooLarge, never cut to its first digits.
constexpr unsigned kLastCodePoint = 0x10FFFF;
constexpr unsigned kTooLarge = kLastCodePoint + 1;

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
// The modifier parameter is 1 and a bit for each of kitty's eight modifiers at most.
constexpr unsigned kLastModifiers = 256;

// Whether each number is within what its field can be; a sequence with one beyond is no key.
bool InRange(const Parameters& parameters) {
    return parameters.key <= kLastCodePoint && parameters.modifiers <= kLastModifiers &&
           parameters.eventType <= kKittyRelease;
}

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
            // Up to kTooLarge, the number never overflows however many digits come.
            if (unsigned* const number = NumberAt(parameters, field, part)) {
                *number = std::min(*number * 10 + static_cast<unsigned>(c - '0'), kTooLarge);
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

// Which key each escape sequence names, row by row as the terminals' documentation lists
// them. Where a sequence ends, how its parameters read and how strings are passed over is
// code below; which sequence is which key is here alone.
enum class Form : unsigned char {
    Csi,           // ESC [ parameters final
    Ss3,           // ESC O final
    CsiOrSs3,      // either: normal and application mode
    LinuxConsole,  // ESC [ [ final
};

// NOLINTNEXTLINE(clang-analyzer-optin.performance.Padding): fields in the order rows read
struct SequenceKey {
    Form form;
    unsigned char final;
    unsigned number;  // of "CSI number ~"; 0 for the other forms
    WORD code;
    DWORD implied = 0;           // modifiers that the form itself says
    bool modifierAlone = false;  // xterm may send the modifier as the only parameter
    bool bare = false;           // only with no parameters at all
};

constexpr SequenceKey kSequenceKeys[] = {
    // xterm and the VT100: the cursor keys, "CSI 1 ; modifier A" and "CSI modifier A" too.
    {Form::CsiOrSs3, 'A', 0, VK_UP, 0, true},
    {Form::CsiOrSs3, 'B', 0, VK_DOWN, 0, true},
    {Form::CsiOrSs3, 'C', 0, VK_RIGHT, 0, true},
    {Form::CsiOrSs3, 'D', 0, VK_LEFT, 0, true},
    {Form::CsiOrSs3, 'H', 0, VK_HOME, 0, true},
    {Form::CsiOrSs3, 'F', 0, VK_END, 0, true},
    // The VT100's PF1 to PF4: xterm's F1 to F4.
    {Form::CsiOrSs3, 'P', 0, VK_F1},
    {Form::CsiOrSs3, 'Q', 0, VK_F1 + 1},
    {Form::CsiOrSs3, 'R', 0, VK_F1 + 2},
    {Form::CsiOrSs3, 'S', 0, VK_F1 + 3},
    // xterm's back-tab, and the keypad's Enter in application mode.
    {Form::Csi, 'Z', 0, VK_TAB, SHIFT_PRESSED},
    {Form::Ss3, 'M', 0, VK_RETURN},
    // rxvt-unicode: the arrows with Shift, and with Ctrl.
    {Form::Csi, 'a', 0, VK_UP, SHIFT_PRESSED, false, true},
    {Form::Csi, 'b', 0, VK_DOWN, SHIFT_PRESSED, false, true},
    {Form::Csi, 'c', 0, VK_RIGHT, SHIFT_PRESSED, false, true},
    {Form::Csi, 'd', 0, VK_LEFT, SHIFT_PRESSED, false, true},
    {Form::Ss3, 'a', 0, VK_UP, LEFT_CTRL_PRESSED},
    {Form::Ss3, 'b', 0, VK_DOWN, LEFT_CTRL_PRESSED},
    {Form::Ss3, 'c', 0, VK_RIGHT, LEFT_CTRL_PRESSED},
    {Form::Ss3, 'd', 0, VK_LEFT, LEFT_CTRL_PRESSED},
    // The VT220's editing keys, "CSI number ~"; 1 and 4 as the Linux console and rxvt send
    // Home and End, 7 and 8 as rxvt does too.
    {Form::Csi, '~', 1, VK_HOME},
    {Form::Csi, '~', 2, VK_INSERT},
    {Form::Csi, '~', 3, VK_DELETE},
    {Form::Csi, '~', 4, VK_END},
    {Form::Csi, '~', 5, VK_PRIOR},
    {Form::Csi, '~', 6, VK_NEXT},
    {Form::Csi, '~', 7, VK_HOME},
    {Form::Csi, '~', 8, VK_END},
    // The function keys in the same form, with the VT220's gaps at 16 and 22.
    {Form::Csi, '~', 11, VK_F1},
    {Form::Csi, '~', 12, VK_F1 + 1},
    {Form::Csi, '~', 13, VK_F1 + 2},
    {Form::Csi, '~', 14, VK_F1 + 3},
    {Form::Csi, '~', 15, VK_F1 + 4},
    {Form::Csi, '~', 17, VK_F1 + 5},
    {Form::Csi, '~', 18, VK_F1 + 6},
    {Form::Csi, '~', 19, VK_F1 + 7},
    {Form::Csi, '~', 20, VK_F1 + 8},
    {Form::Csi, '~', 21, VK_F1 + 9},
    {Form::Csi, '~', 23, VK_F1 + 10},
    {Form::Csi, '~', 24, VK_F1 + 11},
    // The Linux console's F1 to F5.
    {Form::LinuxConsole, 'A', 0, VK_F1},
    {Form::LinuxConsole, 'B', 0, VK_F1 + 1},
    {Form::LinuxConsole, 'C', 0, VK_F1 + 2},
    {Form::LinuxConsole, 'D', 0, VK_F1 + 3},
    {Form::LinuxConsole, 'E', 0, VK_F1 + 4},
    // The keyboard protocol's own numbers for the keypad's arrows, "CSI number u", which it
    // tells apart from the other arrows; they steer as the keypad's arrows do on Windows.
    {Form::Csi, 'u', 57417, VK_LEFT},
    {Form::Csi, 'u', 57418, VK_RIGHT},
    {Form::Csi, 'u', 57419, VK_UP},
    {Form::Csi, 'u', 57420, VK_DOWN},
};

// The row for a sequence of `form` that ends in `final`; null when it names no key.
const SequenceKey* FindSequenceKey(Form form, unsigned char final, unsigned number = 0) {
    for (const SequenceKey& row : kSequenceKeys) {
        const bool formMatches = row.form == form || (row.form == Form::CsiOrSs3 &&
                                                      (form == Form::Csi || form == Form::Ss3));
        if (formMatches && row.final == final && row.number == number) {
            return &row;
        }
    }
    return nullptr;
}

// The protocol numbers the keys that type no character from here on, in Unicode's first
// private use area.
constexpr unsigned kFirstFunctionalKey = 0xE000;
constexpr unsigned kLastFunctionalKey = 0xF8FF;

// Kitty's "CSI number u", where the number is the key's character, or one of the protocol's
// own numbers for keys without one. The ASCII keys and the rows of the table are known here;
// any other character is a key without a code, as its UTF-8 would be; the protocol's other
// numbers are no key.
std::optional<DecodedKey> KittyKey(const Parameters& parameters) {
    const unsigned number = parameters.key;
    if (number >= 0xD800 && number <= 0xDFFF) {
        return std::nullopt;  // a surrogate is half a character of UTF-16, never one
    }
    const bool ascii = number == 0x09 || number == 0x0D || number == kEsc || number == 0x7F ||
                       (number >= 0x20 && number < 0x7F);
    const bool functional = number >= kFirstFunctionalKey && number <= kLastFunctionalKey;
    DecodedKey key{};
    if (ascii) {
        key = SingleByteKey(static_cast<unsigned char>(number));
    } else if (const SequenceKey* const row = FindSequenceKey(Form::Csi, 'u', number)) {
        key = Key(row->code, row->implied);
    } else if (number >= 0xA0 && !functional) {
        key = Key(0, 0, '?');
    } else {
        return std::nullopt;
    }
    key.controlKeyState |= ModifierState(parameters.modifiers);
    return key;
}

// The key a complete CSI sequence names; none for a report or anything unknown.
std::optional<DecodedKey> CsiKey(unsigned char final, const Parameters& parameters) {
    if (!parameters.wellFormed || parameters.fields > 2 || !InRange(parameters)) {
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
    const unsigned number = final == '~' ? parameters.key : 0;
    const SequenceKey* const row = FindSequenceKey(Form::Csi, final, number);
    if (row == nullptr || (row->bare && parameters.fields != 0)) {
        return std::nullopt;
    }
    if (final != '~' && parameters.key > 1) {
        // "CSI 5 D" is Ctrl+Left where the modifier may come alone; otherwise a number other
        // than 1 before the modifier makes it a report ("CSI 12 ; 40 R") or the like.
        if (parameters.fields == 1 && row->modifierAlone && parameters.key <= kLastModifiers) {
            return Key(row->code, row->implied | ModifierState(parameters.key));
        }
        return std::nullopt;
    }
    return Key(row->code, row->implied | modifiers);
}

struct SequenceEnd {
    enum { Complete, Incomplete, Malformed, Overlong } kind;
    std::size_t length;  // Complete: up to and including the final byte; Malformed: to skip
    std::size_t parametersEnd = 0;  // where the parameter bytes found so far end
    // Whether it has, or so far had, no intermediate bytes.
    bool OnlyParameters() const {
        return parametersEnd == (kind == Complete ? length - 1 : length);
    }
};

// Finds where the control sequence that starts at `bytes` ends: parameter bytes, then
// intermediate bytes, then one final byte, begun `start` bytes in; one of `limit` bytes or
// more is over-long.
SequenceEnd FindSequenceEnd(std::span<const unsigned char> bytes, std::size_t start,
                            bool allowIntermediates, std::size_t limit = kMaxSequenceLength) {
    std::size_t i = start;
    while (i < bytes.size() && i < limit && bytes[i] >= 0x30 && bytes[i] <= 0x3F) {
        ++i;
    }
    const std::size_t parametersEnd = i;
    while (allowIntermediates && i < bytes.size() && i < limit && bytes[i] >= 0x20 &&
           bytes[i] <= 0x2F) {
        ++i;
    }
    if (i >= limit) {
        return {SequenceEnd::Overlong, limit, parametersEnd};
    }
    if (i == bytes.size()) {
        return {SequenceEnd::Incomplete, i, parametersEnd};
    }
    if (bytes[i] >= 0x40 && bytes[i] <= 0x7E) {
        return {SequenceEnd::Complete, i + 1, parametersEnd};
    }
    return {SequenceEnd::Malformed, i, parametersEnd};  // the stray byte starts the next key
}

// What a sequence that did not end in a final byte decodes to; nothing for one that did.
std::optional<Decoded> Unfinished(const SequenceEnd& end, bool moreMayFollow) {
    switch (end.kind) {
        case SequenceEnd::Incomplete:
            return WaitOrSkip(end.length, moreMayFollow);
        case SequenceEnd::Malformed:
            return Skipped(end.length);
        case SequenceEnd::Overlong:
            // Too long to keep whole: what came of it is dropped and the rest passed over.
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
    if (const SequenceKey* const row = FindSequenceKey(Form::LinuxConsole, bytes[3])) {
        return Taken(4, Key(row->code, row->implied));
    }
    return Skipped(3);
}

std::string_view Text(std::span<const unsigned char> bytes, std::size_t from, std::size_t to) {
    return {reinterpret_cast<const char*>(bytes.data()) + from, to - from};
}

// The parameters of the control sequence at the front of `bytes`, as far as `end` found them.
Parameters ParametersOf(std::span<const unsigned char> bytes, const SequenceEnd& end) {
    return ParseParameters(Text(bytes, 2, end.parametersEnd));
}

// Whether the control sequence at the front of `bytes`, as far as `end` found it, is or may
// become one of the terminal's answers: "CSI ?" and numbers divided by ';', then 'u' or 'c'.
bool AnswerShaped(std::span<const unsigned char> bytes, const SequenceEnd& end) {
    if (!end.OnlyParameters()) {
        return false;
    }
    const Parameters parameters = ParametersOf(bytes, end);
    if (parameters.marker != '?' || !parameters.wellFormed || parameters.divided) {
        return false;
    }
    const unsigned char final = bytes[end.length - 1];
    return end.kind != SequenceEnd::Complete || final == 'u' || final == 'c';
}

// The answer that a complete control sequence is, if any: "CSI ? flags u", where the flags
// are one number ("CSI ? u" is the question itself), or "CSI ? parameters c".
std::optional<Answer> AnswerOf(std::span<const unsigned char> bytes, const SequenceEnd& end) {
    if (end.kind != SequenceEnd::Complete || !AnswerShaped(bytes, end)) {
        return std::nullopt;
    }
    const Parameters parameters = ParametersOf(bytes, end);
    const unsigned char final = bytes[end.length - 1];
    if (final == 'u' && parameters.fields == 1) {
        return Answer::ProtocolFlags;
    }
    if (final == 'c' && parameters.fields > 0) {
        return Answer::DeviceAttributes;
    }
    return std::nullopt;
}

// Where a control sequence ends: an answer may be as long as kMaxAnswerLength, any other
// sequence is a key's, kept only up to kMaxSequenceLength.
SequenceEnd FindCsiEnd(std::span<const unsigned char> bytes) {
    const SequenceEnd end = FindSequenceEnd(bytes, 2, true, kMaxAnswerLength);
    const std::size_t scanned = end.kind == SequenceEnd::Complete ? end.length - 1 : end.length;
    if (scanned >= kMaxSequenceLength && !AnswerShaped(bytes, end)) {
        return {SequenceEnd::Overlong, kMaxSequenceLength,
                std::min(end.parametersEnd, kMaxSequenceLength)};
    }
    return end;
}

Decoded DecodeCsi(std::span<const unsigned char> bytes, bool moreMayFollow) {
    const SequenceEnd end = FindCsiEnd(bytes);
    if (auto unfinished = Unfinished(end, moreMayFollow)) {
        return *unfinished;
    }
    if (const std::optional<Answer> answer = AnswerOf(bytes, end)) {
        return Answered(end.length, *answer);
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
    // Some terminals send the modifier alone: "ESC O 5 A" for Ctrl+Up.
    if (parameters.marker || !parameters.wellFormed || parameters.divided || !InRange(parameters) ||
        parameters.key > kLastModifiers) {
        return Skipped(end.length);
    }
    const SequenceKey* const row = FindSequenceKey(Form::Ss3, final);
    if (row == nullptr) {
        return Skipped(end.length);
    }
    return Taken(end.length, Key(row->code, row->implied | ModifierState(parameters.key)));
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
        // An Esc just before an answer is a key of its own: no key begins "CSI ?".
        const bool beforeAnswer = bytes[2] == '[' && bytes.size() > 3 && bytes[3] == '?';
        if ((bytes[2] != '[' && bytes[2] != 'O') || beforeAnswer) {
            return Taken(1, SingleByteKey(kEsc));
        }
    }
    const Decoded inner = DecodeKey(bytes.subspan(1), moreMayFollow);
    if (inner.outcome == Outcome::NeedMore) {
        return inner;
    }
    if (inner.outcome == Outcome::PassedOver) {
        return Skipped(1 + inner.consumed, inner.state.passing);
    }
    DecodedKey key = inner.key;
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

bool MayBeginAnswer(std::span<const unsigned char> bytes) {
    if (bytes.size() < 2 || bytes[0] != kEsc || bytes[1] != '[') {
        return false;
    }
    if (bytes.size() == 2) {
        return true;
    }
    const SequenceEnd end = FindSequenceEnd(bytes, 2, true, kMaxAnswerLength);
    return end.kind == SequenceEnd::Incomplete && AnswerShaped(bytes, end);
}

Decoded DecodeKey(std::span<const unsigned char> bytes, bool moreMayFollow, DecoderState state) {
    if (auto passed = ContinuePassing(bytes, moreMayFollow, state)) {
        return *passed;
    }
    Decoded decoded = DecodeFromBetweenKeys(bytes, moreMayFollow);
    if (decoded.outcome == Outcome::NeedMore) {
        decoded.state = state;  // nothing is decided yet: a call with more bytes begins here
    }
    return decoded;
}
