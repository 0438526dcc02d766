/*
 * Feeds byte strings to DecodeKey and checks the keys, skips, answers and waits that come back.
 * One table of cases serves two tests: the first decodes each string in one go, the second cuts it
 * at every position and expects the same keys. The loops here do what a caller of the decoder must
 * do: pass the returned state into the next call, drop the consumed bytes, and keep the rest when
 * more input is needed. Separate tests look at a single call, for the terminal's answers, for
 * input that may still become one, and for the state handed back while waiting.
 */
#include "platform/terminal/keys/key_decoder.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using Keys = std::vector<std::optional<DecodedKey>>;  // nullopt: bytes skipped, no key

// The outcome of decoding a whole string. It is compared as one value, so a case fails on a wrong
// key, a wrong number of skips or a wrong count of bytes left over.
struct Decoding {
    Keys keys;
    std::size_t waiting = 0;  // bytes at the end that wait for more input
    // Member by member, through the equality of DecodedKey. EXPECT_EQ needs it to compare two
    // results.
    friend bool operator==(const Decoding&, const Decoding&) = default;
};

// Found by GoogleTest through argument-dependent lookup, so it has to stay in the namespace of
// Decoding. Without it a failed comparison would not show the keys in readable form. The character
// is printed as a number because many cases hold control characters, such as 0x1b, that would act
// on the terminal showing the log.
void PrintTo(const Decoding& d, std::ostream* os) {
    for (const auto& key : d.keys) {
        // An empty optional must not be dereferenced, so a skip gets a word of its own. That keeps
        // its place in the sequence visible.
        if (key) {
            *os << "{vk " << key->virtualKeyCode << " state " << key->controlKeyState << " char "
                << int{key->character} << "} ";
        } else {
            *os << "{skipped} ";
        }
    }
    *os << "waiting " << d.waiting;
}

// The key a step decoded; none for bytes passed over.
std::optional<DecodedKey> KeyOf(const Decoded& step) {
    // An answer from the terminal gives no key either, so in a Decoding it looks just like skipped
    // bytes: "\x1b[?1u" becomes one nullopt. That is why the answers have their own test further
    // down, which looks at the outcome itself.
    return step.outcome == Decoded::Outcome::Key ? std::optional(step.key) : std::nullopt;
}

// The result only points into `text`, which must outlive it and stay unchanged meanwhile. A
// temporary string is enough when the decoding call is part of the same full expression. The cast
// is needed because the decoder takes unsigned bytes, and the length comes from the string, so a
// NUL byte is input like the others.
std::span<const unsigned char> Bytes(const std::string& text) {
    return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

// Decodes the bytes key after key, as the input side of the terminal does.
Decoding DecodeAll(const std::string& text, bool moreMayFollow) {
    std::span<const unsigned char> bytes = Bytes(text);
    Decoding decoding;
    // Starts outside any string or over-long sequence. It has to live across the loop: a long
    // string is passed over in several steps, and a fresh state in each step would turn the middle
    // of it into keys.
    DecoderState state;
    while (!bytes.empty()) {
        const Decoded step = DecodeKey(bytes, moreMayFollow, state);
        state = step.state;
        if (step.outcome == Decoded::Outcome::NeedMore) {
            // Nothing was consumed, so all that is left counts as waiting. With "a\x1b" and more
            // to follow, the first step takes the letter, the second asks for more, and `waiting`
            // is 1.
            decoding.waiting = bytes.size();
            break;
        }
        decoding.keys.push_back(KeyOf(step));
        // The loop ends only because a step that does not ask for more consumes at least one byte.
        // A step that returned a key with `consumed` at 0 would repeat here for ever.
        bytes = bytes.subspan(step.consumed);
    }
    return decoding;
}

// Shortens the tables. The defaults fit keys such as arrows, which carry neither modifiers nor a
// character; a key that types something must name its character, or the comparison fails.
DecodedKey K(WORD code, DWORD state = 0, CHAR character = 0) { return {code, state, character}; }

// The modifiers as the cases expect them, combined with |. Alt and Ctrl are expected as the
// left-hand keys, so a decoder reporting the right-hand flags would fail.
constexpr DWORD kShift = SHIFT_PRESSED;
constexpr DWORD kAlt = LEFT_ALT_PRESSED;
constexpr DWORD kCtrl = LEFT_CTRL_PRESSED;

// One row of the table. The name becomes part of the test's name, so it must be unique and made of
// characters that GoogleTest accepts there.
struct DecoderCase {
    const char* name;
    // A hex escape in a literal takes in every hex digit after it: "\x07" followed directly by an
    // "a" would be read as one escape, so such a literal is split in two. A string with a NUL in
    // it needs an explicit length, as in std::string("...\0", 5), or it would end before the NUL.
    std::string bytes;
    // Decides what an unfinished end means. With true, "\x1b[" is left waiting with 2 bytes; with
    // false, a lone "\x1b" is the Esc key and "\x1b[1;" is one skip. Only the test that decodes in
    // one go uses this value.
    bool moreMayFollow;
    // The inner braces are the keys, the number after them the bytes left waiting. {{K(VK_UP)}} is
    // one key and nothing waiting, {{}, 1} is no key and one byte waiting.
    Decoding expected;
    friend void PrintTo(const DecoderCase& c, std::ostream* os) { *os << c.name; }
};

const std::string kEsc = "\x1b";
// The two-byte end of a terminal string; BEL, "\x07", is the other end the cases use. Either
// belongs to the string it closes, so string and end together give one skip.
const std::string kEscBackslash = "\x1b\\";

// Each row is run by both parameterized tests. A new row must therefore also hold when its bytes
// come in pieces, apart from how many skips stand next to each other. The order of the rows means
// nothing, since each is decoded from a fresh state.
std::vector<DecoderCase> Cases() {
    // A modifier parameter is one more than its bits, with Shift 1, Alt 2 and Ctrl 4: 5 gives 4,
    // Ctrl, and 8 gives 7, all three. 256 is still accepted and its low three bits give all three,
    // while 257 makes no key. The huge numbers are chosen to catch 32-bit wrapping: 4294967298
    // would become 2, which is Insert, and 4294967301 would become 5, which is Ctrl. An over-long
    // sequence gives two skips, one for the piece that reached the limit and one for the remainder
    // up to the final byte.
    return {
        // Arrows, in both forms and with modifiers.
        DecoderCase{"CsiArrows",
                    "\x1b[A\x1b[B\x1b[C\x1b[D",
                    false,
                    {{K(VK_UP), K(VK_DOWN), K(VK_RIGHT), K(VK_LEFT)}}},
        DecoderCase{"Ss3Arrows",
                    "\x1bOA\x1bOB\x1bOC\x1bOD",
                    false,
                    {{K(VK_UP), K(VK_DOWN), K(VK_RIGHT), K(VK_LEFT)}}},
        DecoderCase{"ArrowsWithModifiers",
                    "\x1b[1;5A\x1b[1;2D\x1b[1;3C\x1b[1;8B\x1bO5A",
                    false,
                    {{K(VK_UP, kCtrl), K(VK_LEFT, kShift), K(VK_RIGHT, kAlt),
                      K(VK_DOWN, kShift | kAlt | kCtrl), K(VK_UP, kCtrl)}}},
        DecoderCase{"AltArrowAsEscEsc", "\x1b\x1b[A", true, {{K(VK_UP, kAlt)}}},
        DecoderCase{
            "RxvtShiftArrows",
            "\x1b[a\x1b[b\x1b[c\x1b[d",
            false,
            {{K(VK_UP, kShift), K(VK_DOWN, kShift), K(VK_RIGHT, kShift), K(VK_LEFT, kShift)}}},
        DecoderCase{"RxvtCtrlArrows",
                    "\x1bOa\x1bOb\x1bOc\x1bOd",
                    false,
                    {{K(VK_UP, kCtrl), K(VK_DOWN, kCtrl), K(VK_RIGHT, kCtrl), K(VK_LEFT, kCtrl)}}},
        DecoderCase{"ModifierAsTheOnlyParameter",
                    "\x1b[2A\x1b[5D\x1b[3H",
                    false,
                    {{K(VK_UP, kShift), K(VK_LEFT, kCtrl), K(VK_HOME, kAlt)}}},
        DecoderCase{"MarkedCursorKeys", "\x1b[>1;2A", false, {{K(VK_UP, kShift)}}},
        DecoderCase{"KittyPressAndRepeat",
                    "\x1b[1;1:1A\x1b[1;5:2B\x1b[3;2:1~",
                    false,
                    {{K(VK_UP), K(VK_DOWN, kCtrl), K(VK_DELETE, kShift)}}},
        DecoderCase{"KittyReleaseIsNoKey",
                    "\x1b[1;5:3A\x1b[27;1:3u\x1b[C",
                    false,
                    {{std::nullopt, std::nullopt, K(VK_RIGHT)}}},
        DecoderCase{"KittyEsc",
                    "\x1b[27u\x1b[27;5u",
                    false,
                    {{K(VK_ESCAPE, 0, 0x1b), K(VK_ESCAPE, kCtrl, 0x1b)}}},
        DecoderCase{"KittyAsciiKeys",
                    "\x1b[97;5u\x1b[13u\x1b[46;2u",
                    false,
                    {{K('A', kCtrl, 'a'), K(VK_RETURN, 0, 0x0d), K(VK_OEM_PERIOD, kShift, '.')}}},
        DecoderCase{"KittyKeypadArrows",
                    "\x1b[57417u\x1b[57418u\x1b[57419u\x1b[57420;5u\x1b[57419;1:3u",
                    false,
                    {{K(VK_LEFT), K(VK_RIGHT), K(VK_UP), K(VK_DOWN, kCtrl), std::nullopt}}},
        DecoderCase{"KittyCtrlKeysThatTheDriverWouldSignal",
                    "\x1b[99;5u\x1b[92;5u\x1b[122;5u\x1b[99;7u",
                    false,
                    {{K('C', kCtrl, 'c'), K(VK_OEM_5, kCtrl, '\\'), K('Z', kCtrl, 'z'),
                      K('C', kCtrl | kAlt, 'c')}}},
        DecoderCase{"KittyOtherCharactersAreKeysWithoutCode",
                    "\x1b[233;3u\x1b[20320u",
                    false,
                    {{K(0, kAlt, '?'), K(0, 0, '?')}}},
        DecoderCase{"KittyAltLetterAndModifiedEnter",
                    "\x1b[120;3u\x1b[13;2u\x1b[127;5u",
                    false,
                    {{K('X', kAlt, 'x'), K(VK_RETURN, kShift, 0x0d), K(VK_BACK, kCtrl, 8)}}},
        // Numbers are read whole, however many digits: never cut to their first ones.
        DecoderCase{
            "KittyNumbersAreReadWhole",
            "\x1b[574170u\x1b[1114111u\x1b[00000000000065u\x1b[1;256A",
            false,
            {{K(0, 0, '?'), K(0, 0, '?'), K('A', kShift, 'A'), K(VK_UP, kShift | kAlt | kCtrl)}}},
        // One beyond its field's range makes a sequence no key: past Unicode, a surrogate, more
        // modifiers or event types than there are, and numbers that would overflow.
        DecoderCase{
            "NumbersBeyondTheirFieldAreNoKeys",
            "\x1b[574200000u\x1b[1114112u\x1b[55296u\x1b[57343u\x1b[97;257u\x1b[97;5:4u"
            "\x1b[4294967298~\x1b[1;4294967301A\x1b[300D\x1bO300A\x1b[C",
            false,
            {{std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
              std::nullopt, std::nullopt, std::nullopt, std::nullopt, K(VK_RIGHT)}}},
        DecoderCase{"KittyOtherKeysAndFlagReportsAreNoKeys",
                    "\x1b[57399u\x1b[57414u\x1b[57416u\x1b[?1u\x1b[>1u",
                    false,
                    {{std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt}}},
        // Esc alone, and next to other keys.
        DecoderCase{"LoneEscWaitsWhileMoreMayFollow", kEsc, true, {{}, 1}},
        DecoderCase{"LoneEscOnceNothingFollows", kEsc, false, {{K(VK_ESCAPE, 0, 0x1b)}}},
        DecoderCase{"TwoEscs", "\x1b\x1b", false, {{K(VK_ESCAPE, 0, 0x1b), K(VK_ESCAPE, 0, 0x1b)}}},
        DecoderCase{"AltArrowInSs3Form", "\x1b\x1bOD", false, {{K(VK_LEFT, kAlt)}}},
        DecoderCase{"EscAfterKeysStillWaits", "a\x1b", true, {{K('A', 0, 'a')}, 1}},
        DecoderCase{"EscEscThenLetterIsEscThenAltLetter",
                    "\x1b\x1bx",
                    false,
                    {{K(VK_ESCAPE, 0, 0x1b), K('X', kAlt, 'x')}}},
        DecoderCase{"AltLetter", "\x1bq", true, {{K('Q', kAlt, 'q')}}},
        // Split sequences wait for the rest rather than turning into Esc.
        DecoderCase{"SplitCsiWaits", "\x1b[", true, {{}, 2}},
        DecoderCase{"SplitCsiWithParametersWaits", "\x1b[1;5", true, {{}, 5}},
        DecoderCase{"SplitSs3Waits", "\x1bO", true, {{}, 2}},
        DecoderCase{"CutCsiIsSkippedWhenNothingFollows", "\x1b[1;", false, {{std::nullopt}}},
        // The other named keys.
        DecoderCase{"EditingKeys",
                    "\x1b[2~\x1b[3~\x1b[5~\x1b[6~\x1b[H\x1b[F\x1b[1~\x1b[4~",
                    false,
                    {{K(VK_INSERT), K(VK_DELETE), K(VK_PRIOR), K(VK_NEXT), K(VK_HOME), K(VK_END),
                      K(VK_HOME), K(VK_END)}}},
        DecoderCase{"HomeEndSs3", "\x1bOH\x1bOF", false, {{K(VK_HOME), K(VK_END)}}},
        DecoderCase{"FunctionKeys",
                    "\x1bOP\x1bOS\x1b[15~\x1b[17~\x1b[21~\x1b[23~\x1b[24~\x1b[1;2P\x1b[[A\x1b[11~",
                    false,
                    {{K(VK_F1), K(VK_F1 + 3), K(VK_F1 + 4), K(VK_F1 + 5), K(VK_F1 + 9),
                      K(VK_F1 + 10), K(VK_F12), K(VK_F1, kShift), K(VK_F1), K(VK_F1)}}},
        DecoderCase{"DeleteWithCtrl", "\x1b[3;5~", false, {{K(VK_DELETE, kCtrl)}}},
        DecoderCase{"ShiftTab", "\x1b[Z", false, {{K(VK_TAB, kShift)}}},
        DecoderCase{"EnterTabBackspaceSpace",
                    "\r\n\t\x7f\b ",
                    false,
                    {{K(VK_RETURN, 0, 0x0d), K(VK_RETURN, 0, 0x0d), K(VK_TAB, 0, '\t'),
                      K(VK_BACK, 0, 8), K(VK_BACK, 0, 8), K(VK_SPACE, 0, ' ')}}},
        DecoderCase{"LettersAndDigits",
                    "aZ09",
                    false,
                    {{K('A', 0, 'a'), K('Z', kShift, 'Z'), K('0', 0, '0'), K('9', 0, '9')}}},
        DecoderCase{"CtrlLetters",
                    "\x01\x03\x1a",
                    false,
                    {{K('A', kCtrl, 1), K('C', kCtrl, 3), K('Z', kCtrl, 0x1a)}}},
        // Punctuation: the key of a US keyboard that types it, with Shift where it needs it.
        DecoderCase{"Punctuation",
                    ".,-=;/`[\\]'",
                    false,
                    {{K(VK_OEM_PERIOD, 0, '.'), K(VK_OEM_COMMA, 0, ','), K(VK_OEM_MINUS, 0, '-'),
                      K(VK_OEM_PLUS, 0, '='), K(VK_OEM_1, 0, ';'), K(VK_OEM_2, 0, '/'),
                      K(VK_OEM_3, 0, '`'), K(VK_OEM_4, 0, '['), K(VK_OEM_5, 0, '\\'),
                      K(VK_OEM_6, 0, ']'), K(VK_OEM_7, 0, '\'')}}},
        DecoderCase{
            "ShiftedPunctuation",
            "><_+:?~{|}\"",
            false,
            {{K(VK_OEM_PERIOD, kShift, '>'), K(VK_OEM_COMMA, kShift, '<'),
              K(VK_OEM_MINUS, kShift, '_'), K(VK_OEM_PLUS, kShift, '+'), K(VK_OEM_1, kShift, ':'),
              K(VK_OEM_2, kShift, '?'), K(VK_OEM_3, kShift, '~'), K(VK_OEM_4, kShift, '{'),
              K(VK_OEM_5, kShift, '|'), K(VK_OEM_6, kShift, '}'), K(VK_OEM_7, kShift, '"')}}},
        DecoderCase{
            "ShiftedDigits",
            "!@#$%^&*()",
            false,
            {{K('1', kShift, '!'), K('2', kShift, '@'), K('3', kShift, '#'), K('4', kShift, '$'),
              K('5', kShift, '%'), K('6', kShift, '^'), K('7', kShift, '&'), K('8', kShift, '*'),
              K('9', kShift, '('), K('0', kShift, ')')}}},
        DecoderCase{"AltPunctuation", "\x1b.", false, {{K(VK_OEM_PERIOD, kAlt, '.')}}},
        // The other control characters: the key that sends each with Ctrl, Shift where it needs it.
        DecoderCase{
            "OtherControlCharactersAreTheirCtrlKeys",
            std::string("\x1c\x1d\x1e\x1f\0", 5),
            false,
            {{K(VK_OEM_5, kCtrl, 0x1c), K(VK_OEM_6, kCtrl, 0x1d), K('6', kShift | kCtrl, 0x1e),
              K(VK_OEM_MINUS, kShift | kCtrl, 0x1f), K(VK_SPACE, kCtrl, 0)}}},
        // UTF-8: one key each, without a code.
        DecoderCase{"Utf8Characters",
                    "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80",
                    false,
                    {{K(0, 0, '?'), K(0, 0, '?'), K(0, 0, '?')}}},
        DecoderCase{"SplitUtf8Waits", "\xe2\x82", true, {{}, 2}},
        DecoderCase{"InvalidUtf8IsTakenByteByByte",
                    "\xff\x80\xc3(",
                    false,
                    {{K(0, 0, '?'), K(0, 0, '?'), K(0, 0, '?'), K('9', kShift, '(')}}},
        // Sequences that are no key are consumed whole, and never eat what follows.
        DecoderCase{"UnknownCsiIsSkipped", "\x1b[99~x", false, {{std::nullopt, K('X', 0, 'x')}}},
        DecoderCase{"CursorReportIsNoKey", "\x1b[12;40R\x1b[A", false, {{std::nullopt, K(VK_UP)}}},
        DecoderCase{"FocusAndMouseReportsAreNoKeys",
                    "\x1b[I\x1b[<0;3;4M\x1b[O",
                    false,
                    {{std::nullopt, std::nullopt, std::nullopt}}},
        DecoderCase{"IntermediatesMakeItNoKey", "\x1b[1 A", false, {{std::nullopt}}},
        DecoderCase{"ThreeParametersIsNoKey", "\x1b[1;5;7A", false, {{std::nullopt}}},
        DecoderCase{"StrayByteEndsASequence", "\x1b[1\x1b[B", false, {{std::nullopt, K(VK_DOWN)}}},
        DecoderCase{"ControlByteInsideCsiIsAKeyOfItsOwn",
                    "\x1b[2\ra",
                    false,
                    {{std::nullopt, K(VK_RETURN, 0, 0x0d), K('A', 0, 'a')}}},
        DecoderCase{"OverlongSequenceIsPassedOverToItsFinalByte",
                    "\x1b[" + std::string(33, '1') + "qx",
                    false,
                    {{std::nullopt, std::nullopt, K('X', 0, 'x')}}},
        DecoderCase{"ThousandDigitsMakeNoKeys",
                    "\x1b[" + std::string(1000, '7') + "Ab",
                    true,
                    {{std::nullopt, std::nullopt, K('B', 0, 'b')}}},
        DecoderCase{"ThousandSemicolonsMakeNoKeys",
                    "\x1b[" + std::string(1000, ';') + "~",
                    false,
                    {{std::nullopt, std::nullopt}}},
        DecoderCase{"StrayByteEndsAnOverlongSequence",
                    "\x1b[" + std::string(40, '1') + "\x1b[B",
                    false,
                    {{std::nullopt, std::nullopt, K(VK_DOWN)}}},
        DecoderCase{"OverlongAfterAlt",
                    "\x1b\x1b[" + std::string(40, '1') + "Cx",
                    false,
                    {{std::nullopt, std::nullopt, K('X', 0, 'x')}}},
        DecoderCase{"OverlongSs3",
                    "\x1bO" + std::string(40, '5') + "Ax",
                    false,
                    {{std::nullopt, std::nullopt, K('X', 0, 'x')}}},
        // An X10 mouse report: "ESC [ M" and three bytes of any value.
        DecoderCase{"X10MouseReportIsNoKey",
                    "\x1b[M !!x\x1b[M\xff\x80\x7f",
                    false,
                    {{std::nullopt, K('X', 0, 'x'), std::nullopt}}},
        DecoderCase{"SplitX10MouseReportWaits", "\x1b[M a", true, {{}, 5}},
        DecoderCase{"ControlByteEndsAnX10MouseReport",
                    "\x1b[M \r",
                    false,
                    {{std::nullopt, K(VK_RETURN, 0, 0x0d)}}},
        // Strings are passed over to their end, however long.
        DecoderCase{"OscToBelOrSt",
                    "\x1b]0;title\x07"
                    "a\x1b]11;rgb:0000/0000/0000" +
                        kEscBackslash + "b",
                    false,
                    {{std::nullopt, K('A', 0, 'a'), std::nullopt, K('B', 0, 'b')}}},
        DecoderCase{"DcsApcPmSos",
                    "\x1bP1+r544e=787465726d" + kEscBackslash + "\x1b_Gi=1;OK" + kEscBackslash +
                        "\x1b^pm\x07\x1bXsos\x07",
                    false,
                    {{std::nullopt, std::nullopt, std::nullopt, std::nullopt}}},
        DecoderCase{"LongOscIsOneUnknown",
                    "\x1b]" + std::string(1000, 'x') + "\x07y",
                    false,
                    {{std::nullopt, K('Y', 0, 'y')}}},
        DecoderCase{"LoneOscIntroducerWaits", "\x1b]", true, {{}, 2}},
        DecoderCase{"LoneOscIntroducerIsAltBracket", "\x1b]", false, {{K(VK_OEM_6, kAlt, ']')}}},
        DecoderCase{"LoneDcsIntroducerIsAltShiftP", "\x1bP", false, {{K('P', kShift | kAlt, 'P')}}},
        DecoderCase{"UnterminatedStringIsNotHeld", "\x1b]0;abc", true, {{std::nullopt}}},
        DecoderCase{"EscEndingAStringMayBeginSt", "\x1b]0;abc\x1b", true, {{std::nullopt}, 1}},
        DecoderCase{"OtherEscEndsAStringAndIsAKey",
                    "\x1b]0;abc\x1b[A\x1b]0;d\x1b",
                    false,
                    {{std::nullopt, K(VK_UP), std::nullopt, K(VK_ESCAPE, 0, 0x1b)}}},
        DecoderCase{"EightBitStIsPartOfACharacter",
                    "\x1b]0;\xc5\x9c\x9c\x07x",
                    false,
                    {{std::nullopt, K('X', 0, 'x')}}},
        DecoderCase{
            "OverlongSequenceIsNotHeld", "\x1b[" + std::string(30, ';'), true, {{std::nullopt}}},
        DecoderCase{"BadSs3IsSkipped",
                    "\x1bO\x01z",
                    false,
                    {{std::nullopt, K('A', kCtrl, 1), K('Z', 0, 'z')}}},
    };
}

// Adds nothing to the base class. It exists so that both tests below share one suite, and one
// instantiation runs the table through each of them.
class KeyDecoderTest : public testing::TestWithParam<DecoderCase> {};

TEST_P(KeyDecoderTest, Decodes) {
    const DecoderCase& c = GetParam();
    // Compares the exact number of skips too, which the test with cut input cannot do because it
    // merges them.
    EXPECT_EQ(DecodeAll(c.bytes, c.moreMayFollow), c.expected);
}

// The generator is passed the whole table, so a row added there needs no change here.
INSTANTIATE_TEST_SUITE_P(Keys, KeyDecoderTest, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<DecoderCase>& param) {
                             return param.param.name;
                         });

// Runs of "no key" taken as one: passing over a long sequence or string takes one call per
// piece of it, however it arrives.
Decoding MergeNoKeys(const Keys& keys) {
    // `waiting` stays 0, so comparing two merged results compares only their keys.
    Decoding merged;
    for (const auto& key : keys) {
        // Keeps every key, and a skip only if it comes first or straight after a key. {none, none,
        // X} becomes {none, X}. Separate sequences that are skipped one after another merge as
        // well: three reports in a row count as one skip.
        if (key || merged.keys.empty() || merged.keys.back()) {
            merged.keys.push_back(key);
        }
    }
    return merged;
}

// Decodes the bytes as they would come in chunks ending at `cuts`, each soon after the one
// before: what is held waits for the next chunk, and only at the end is a key cut short
// decided as it stands.
Keys DecodeInChunks(const std::string& text, const std::vector<std::size_t>& cuts) {
    Keys keys;
    // Shared by all the calls of `decode` below, as a string may begin in one chunk and end
    // several chunks later.
    DecoderState state;
    // Bytes not yet decided. Each chunk is appended to them, so a sequence cut in two is seen from
    // its first byte again.
    std::string held;
    auto decode = [&](bool moreMayFollow) {
        std::span<const unsigned char> bytes = Bytes(held);
        while (!bytes.empty()) {
            const Decoded step = DecodeKey(bytes, moreMayFollow, state);
            state = step.state;
            if (step.outcome == Decoded::Outcome::NeedMore) {
                // The undecided bytes stay in `bytes` and are offered again, together with the
                // next chunk.
                break;
            }
            keys.push_back(KeyOf(step));
            bytes = bytes.subspan(step.consumed);
        }
        // `bytes` points into `held`, so the remainder is first copied into a new string and only
        // then replaces it.
        held = std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        // Checked after each chunk: what is held back must stay bounded however long the input is.
        // The start of an answer may grow to one byte less than the longest answer, because with
        // one more byte it would be complete or too long. Anything else has the smaller limit of a
        // key sequence.
        EXPECT_LE(held.size(),
                  MayBeginAnswer(Bytes(held)) ? kMaxAnswerLength - 1 : kMaxSequenceLength + 1);
    };
    std::size_t from = 0;
    // The cuts must ascend and lie within the text. With a smaller cut after a larger one, `cut -
    // from` would wrap round to a huge length and bytes would be decoded twice.
    for (std::size_t cut : cuts) {
        held += text.substr(from, cut - from);
        from = cut;
        decode(true);
    }
    // The piece after the last cut, or the whole text if there are no cuts.
    held += text.substr(from);
    // The last piece is treated like the others first, as a real reader cannot know that it is the
    // last. Only what is still held afterwards is decided with nothing to follow: a final "\x1b"
    // waits in this call and becomes Esc in the next.
    decode(true);
    if (!held.empty()) {
        decode(false);
    }
    return keys;
}

TEST_P(KeyDecoderTest, DecodesTheSameHoweverTheBytesAreCut) {
    const std::string& bytes = GetParam().bytes;
    // Decoded with nothing to follow, whatever the row says, because DecodeInChunks ends that way
    // too. A row that expects bytes to wait is thus compared by the keys they finally give.
    const Decoding whole = MergeNoKeys(DecodeAll(bytes, false).keys);
    std::vector<std::size_t> everyByte;
    // Cuts that leave both pieces non-empty: "\x1b[A" is cut at 1 and at 2, and then at both in
    // the check after the loop. A text of one byte has no such cut and is decoded only by that
    // last check.
    for (std::size_t cut = 1; cut < bytes.size(); ++cut) {
        EXPECT_EQ(MergeNoKeys(DecodeInChunks(bytes, {cut})), whole) << "cut at " << cut;
        everyByte.push_back(cut);
    }
    EXPECT_EQ(MergeNoKeys(DecodeInChunks(bytes, everyByte)), whole) << "byte by byte";
}

// The terminal's answers to the question about its keyboard, in the grammar of the keys.
struct AnswerCase {
    const char* name;
    std::string bytes;
    bool moreMayFollow;
    // What the first call decides. Outcome and answer are both checked, so a skip that still named
    // an answer would fail.
    Decoded::Outcome outcome;
    Answer answer;
    // The bytes the first step takes, 0 when it asks for more. It shows that an answer does not
    // swallow what follows: "\x1b[?31ux" takes 6 of its 7 bytes and leaves the x.
    std::size_t consumed;
    friend void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }
};

// Apart from the key tests because those turn an answer and a skip into the same nullopt.
class AnswerTest : public testing::TestWithParam<AnswerCase> {};

TEST_P(AnswerTest, IsToldApartFromKeys) {
    const AnswerCase& c = GetParam();
    // A single call without a state argument, so the row describes the first step only. Bytes
    // after `consumed` are not looked at.
    const Decoded decoded = DecodeKey(Bytes(c.bytes), c.moreMayFollow);
    EXPECT_EQ(decoded.outcome, c.outcome);
    EXPECT_EQ(decoded.answer, c.answer);
    EXPECT_EQ(decoded.consumed, c.consumed);
}

using Outcome = Decoded::Outcome;
// 35 bytes long. The row that cuts it to 34 drops just the final "c", so the decoder has to wait
// there although one more byte would complete the answer.
const std::string kXtermAttributes = "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c";
// As long as an answer may be: "ESC [ ?", digits, the final byte.
const std::string kLongestAttributes = "\x1b[?" + std::string(kMaxAnswerLength - 4, '1') + "c";

// The lengths around kMaxAnswerLength matter most. An answer of exactly that length is still
// recognised, while one with 100 digits is given up after that many bytes. An Esc before an answer
// takes 1 byte, leaving the answer whole for the next step. Before a bare "\x1b[" the decoder
// waits, because Alt with an arrow begins the same way.
INSTANTIATE_TEST_SUITE_P(
    Answers, AnswerTest,
    testing::Values(
        AnswerCase{"Flags", "\x1b[?0u", false, Outcome::Answer, Answer::ProtocolFlags, 5},
        AnswerCase{"FlagsThenKeys", "\x1b[?31ux", true, Outcome::Answer, Answer::ProtocolFlags, 6},
        AnswerCase{"KittysAttributes", "\x1b[?62;c\x1b[A", false, Outcome::Answer,
                   Answer::DeviceAttributes, 7},
        AnswerCase{"LibvtermsAttributes", "\x1b[?1;2c", false, Outcome::Answer,
                   Answer::DeviceAttributes, 7},
        // Longer than any key sequence the decoder keeps whole.
        AnswerCase{"XtermsLongAttributes", kXtermAttributes, true, Outcome::Answer,
                   Answer::DeviceAttributes, kXtermAttributes.size()},
        AnswerCase{"LongestAttributes", kLongestAttributes, true, Outcome::Answer,
                   Answer::DeviceAttributes, kMaxAnswerLength},
        AnswerCase{"TooLongIsPassedOver", "\x1b[?" + std::string(100, '1') + "c", true,
                   Outcome::PassedOver, Answer::None, kMaxAnswerLength},
        AnswerCase{"CutShortWhileMoreMayFollow", "\x1b[?62;", true, Outcome::NeedMore, Answer::None,
                   0},
        AnswerCase{"LongCutShortWhileMoreMayFollow", kXtermAttributes.substr(0, 34), true,
                   Outcome::NeedMore, Answer::None, 0},
        AnswerCase{"CutShortOnceNothingFollows", "\x1b[?62;", false, Outcome::PassedOver,
                   Answer::None, 6},
        AnswerCase{"MarkerAloneWaits", "\x1b[?", true, Outcome::NeedMore, Answer::None, 0},
        AnswerCase{"TheQueryItselfIsNoAnswer", "\x1b[?u", false, Outcome::PassedOver, Answer::None,
                   4},
        AnswerCase{"FlagsAreOneNumber", "\x1b[?1;2u", false, Outcome::PassedOver, Answer::None, 7},
        AnswerCase{"KeysAreNoAnswers", "\x1b[27u", false, Outcome::Key, Answer::None, 5},
        AnswerCase{"OtherReportsAreNoAnswers", "\x1b[?1;2$y", false, Outcome::PassedOver,
                   Answer::None, 8},
        AnswerCase{"SecondaryAttributesAreNoAnswer", "\x1b[>1;10;0c", false, Outcome::PassedOver,
                   Answer::None, 10},
        // Beyond a key's length, a sequence that can no longer be an answer is over-long.
        AnswerCase{"LongReportIsPassedOverAsAKeyWouldBe", "\x1b[?" + std::string(40, '1') + ":1u",
                   true, Outcome::PassedOver, Answer::None, kMaxSequenceLength},
        // An Esc just before an answer is Esc, not Alt with the answer, decided at once.
        AnswerCase{"EscBeforeAnAnswer", "\x1b\x1b[?1u", false, Outcome::Key, Answer::None, 1},
        AnswerCase{"EscBeforeTheStartOfAnAnswer", "\x1b\x1b[?", true, Outcome::Key, Answer::None,
                   1},
        AnswerCase{"EscBeforeCsiWaits", "\x1b\x1b[", true, Outcome::NeedMore, Answer::None, 0}),
    [](const testing::TestParamInfo<AnswerCase>& param) { return param.param.name; });

// The table above checks that one byte is taken as a key but not which key it is; this checks that
// it is Esc without Alt.
TEST(KeyDecoder, AnEscBeforeAnAnswerIsTheEscKey) {
    const Decoded decoded = DecodeKey(Bytes("\x1b\x1b[?62c"), true);
    EXPECT_EQ(decoded.key, K(VK_ESCAPE, 0, 0x1b));
}

// What may still become an answer once more comes: the assembly waits longer for it.
TEST(KeyDecoder, MayBeginAnswer) {
    // The limit is shown from both sides: one byte short of the longest answer there is room for
    // the final byte, while "\x1b[?" with kMaxAnswerLength - 3 digits fills the whole length
    // without one. A complete answer no longer counts as a beginning, nor does a sequence holding
    // a byte such as ":" that an answer cannot contain.
    const std::pair<std::string, bool> cases[] = {
        {"\x1b", false},
        {"\x1b[", true},
        {"\x1b[?", true},
        {"\x1b[?62;1", true},
        {kLongestAttributes.substr(0, kMaxAnswerLength - 1), true},
        {"\x1b[?" + std::string(kMaxAnswerLength - 3, '1'), false},
        {"\x1b[?62;c", false},
        {"\x1b[?1:", false},
        {"\x1b[1", false},
        {"\x1bO", false},
        {"x\x1b[?", false},
    };
    for (const auto& [bytes, mayBegin] : cases) {
        // The message leaves out the first byte, in most rows an Esc, which would otherwise reach
        // the terminal that prints the failure. substr(1) throws on an empty string, so a row
        // needs at least one byte.
        EXPECT_EQ(MayBeginAnswer(Bytes(bytes)), mayBegin) << bytes.substr(1);
    }
}

// Waiting decides nothing, so the state handed back is the one passed in.
TEST(KeyDecoder, WaitingKeepsTheStatePassedIn) {
    // Differs from the state decoding starts with, so a decoder that handed back a fresh state
    // while waiting would be caught.
    const DecoderState inString{DecoderState::Passing::String};
    // A single Esc may begin the end of the string. With two, the first can no longer do so, and a
    // decoder might already have left the string when it decides to wait. The same bytes are
    // offered again later, so they must still be met in the state they were first read in.
    for (const std::string& bytes : {std::string("\x1b"), std::string("\x1b\x1b")}) {
        const Decoded decoded = DecodeKey(Bytes(bytes), true, inString);
        EXPECT_EQ(decoded.outcome, Decoded::Outcome::NeedMore);
        EXPECT_EQ(decoded.consumed, 0U);
        // The length identifies the failing input without writing raw Esc bytes to the log.
        EXPECT_EQ(decoded.state, inString) << bytes.size() << " bytes";
    }
}

}  // namespace
