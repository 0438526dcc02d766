#include "platform/terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Keys = std::vector<std::optional<DecodedKey>>;  // nullopt: bytes skipped, no key

struct Decoding {
    Keys keys;
    std::size_t waiting = 0;  // bytes at the end held back for more input
    friend bool operator==(const Decoding&, const Decoding&) = default;
};

void PrintTo(const Decoding& d, std::ostream* os) {
    for (const auto& key : d.keys) {
        if (key) {
            *os << "{vk " << key->virtualKeyCode << " state " << key->controlKeyState << " char "
                << int{key->character} << "} ";
        } else {
            *os << "{skipped} ";
        }
    }
    *os << "waiting " << d.waiting;
}

// Decodes the bytes key after key, as the input side of the terminal does.
Decoding DecodeAll(const std::string& text, bool moreMayFollow) {
    std::span<const unsigned char> bytes(reinterpret_cast<const unsigned char*>(text.data()),
                                         text.size());
    Decoding decoding;
    while (!bytes.empty()) {
        const Decoded step = DecodeKey(bytes, moreMayFollow);
        if (step.consumed == 0) {
            decoding.waiting = bytes.size();
            break;
        }
        decoding.keys.push_back(step.key);
        bytes = bytes.subspan(step.consumed);
    }
    return decoding;
}

DecodedKey K(WORD code, DWORD state = 0, CHAR character = 0) { return {code, state, character}; }

constexpr DWORD kShift = SHIFT_PRESSED;
constexpr DWORD kAlt = LEFT_ALT_PRESSED;
constexpr DWORD kCtrl = LEFT_CTRL_PRESSED;

struct DecoderCase {
    const char* name;
    std::string bytes;
    bool moreMayFollow;
    Decoding expected;
    friend void PrintTo(const DecoderCase& c, std::ostream* os) { *os << c.name; }
};

class KeyDecoderTest : public testing::TestWithParam<DecoderCase> {};

TEST_P(KeyDecoderTest, Decodes) {
    const DecoderCase& c = GetParam();
    EXPECT_EQ(DecodeAll(c.bytes, c.moreMayFollow), c.expected);
}

const std::string kEsc = "\x1b";

INSTANTIATE_TEST_SUITE_P(
    Keys, KeyDecoderTest,
    testing::Values(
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
        DecoderCase{"PunctuationHasNoCode", "-~", false, {{K(0, 0, '-'), K(0, 0, '~')}}},
        // UTF-8: one key each, without a code.
        DecoderCase{"Utf8Characters",
                    "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80",
                    false,
                    {{K(0, 0, '?'), K(0, 0, '?'), K(0, 0, '?')}}},
        DecoderCase{"SplitUtf8Waits", "\xe2\x82", true, {{}, 2}},
        DecoderCase{"InvalidUtf8IsTakenByteByByte",
                    "\xff\x80\xc3(",
                    false,
                    {{K(0, 0, '?'), K(0, 0, '?'), K(0, 0, '?'), K(0, 0, '(')}}},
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
        DecoderCase{
            "OverlongSequenceIsCutAtTheCap",
            "\x1b[" + std::string(33, '1') + "q",
            false,
            {{std::nullopt, K('1', 0, '1'), K('1', 0, '1'), K('1', 0, '1'), K('Q', 0, 'q')}}},
        DecoderCase{"OverlongSequenceDoesNotWaitForEver",
                    "\x1b[" + std::string(30, ';'),
                    true,
                    {{std::nullopt}}},
        DecoderCase{"BadSs3IsSkipped",
                    "\x1bO\x01z",
                    false,
                    {{std::nullopt, K('A', kCtrl, 1), K('Z', 0, 'z')}}}),
    [](const testing::TestParamInfo<DecoderCase>& param) { return param.param.name; });

}  // namespace
