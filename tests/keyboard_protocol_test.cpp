// The keyboard protocol's answers, recognised from the bytes alone, and the keys that the
// terminal's driver would have acted on had they come as control characters.
#include "platform/terminal/keys/keyboard_protocol.h"

#include <signal.h>

#include <gtest/gtest.h>

#include <string>

#include "support/pty_child.h"

namespace {

using keyboard_protocol::AnswerMatch;
using keyboard_protocol::DriverAction;
using Kind = AnswerMatch::Kind;

std::span<const unsigned char> Bytes(const std::string& text) {
    return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

struct AnswerCase {
    const char* name;
    std::string bytes;
    bool moreMayFollow;
    Kind kind;
    std::size_t length = 0;
    friend void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }
};

class MatchAnswerTest : public testing::TestWithParam<AnswerCase> {};

TEST_P(MatchAnswerTest, Recognises) {
    const AnswerCase& c = GetParam();
    const AnswerMatch match = keyboard_protocol::MatchAnswer(Bytes(c.bytes), c.moreMayFollow);
    EXPECT_EQ(match.kind, c.kind);
    EXPECT_EQ(match.length, c.length);
}

const std::string kXtermAttributes = "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c";

INSTANTIATE_TEST_SUITE_P(
    Answers, MatchAnswerTest,
    testing::Values(
        AnswerCase{"Flags", "\x1b[?0u", false, Kind::Flags, 5},
        AnswerCase{"FlagsThenKeys", "\x1b[?31ux", false, Kind::Flags, 6},
        AnswerCase{"KittysAttributes", "\x1b[?62;c\x1b[A", false, Kind::Attributes, 7},
        AnswerCase{"LibvtermsAttributes", "\x1b[?1;2c", false, Kind::Attributes, 7},
        // Longer than any key sequence the decoder holds whole.
        AnswerCase{"XtermsLongAttributes", kXtermAttributes, false, Kind::Attributes,
                   kXtermAttributes.size()},
        AnswerCase{"CutShortWhileMoreMayFollow", "\x1b[?62;", true, Kind::Partial},
        AnswerCase{"CutShortOnceNothingFollows", "\x1b[?62;", false, Kind::None},
        AnswerCase{"MarkerAloneWaits", "\x1b[?", true, Kind::Partial},
        // Until the marker, a key may still begin: for the decoder to hold.
        AnswerCase{"LoneEscIsNoAnswer", "\x1b", true, Kind::None},
        AnswerCase{"CsiAloneIsNoAnswer", "\x1b[", true, Kind::None},
        AnswerCase{"TheQueryItselfIsNoAnswer", "\x1b[?u", false, Kind::None},
        AnswerCase{"FlagsAreOneNumber", "\x1b[?1;2u", false, Kind::None},
        AnswerCase{"KeysAreNoAnswers", "\x1b[27u", false, Kind::None},
        AnswerCase{"OtherReportsAreNoAnswers", "\x1b[?1;2$y", false, Kind::None},
        AnswerCase{"SecondaryAttributesAreNoAnswer", "\x1b[>1;10;0c", false, Kind::None},
        AnswerCase{"TooLongIsNoAnswer", "\x1b[?" + std::string(100, '1') + "c", true, Kind::None}),
    [](const testing::TestParamInfo<AnswerCase>& param) { return param.param.name; });

DecodedKey CtrlKey(char character, DWORD more = 0) {
    return {0, LEFT_CTRL_PRESSED | more, character};
}

struct DriverCase {
    const char* name;
    DecodedKey key;
    termios settings;
    DriverAction action;
    friend void PrintTo(const DriverCase& c, std::ostream* os) { *os << c.name; }
};

termios Without(tcflag_t lflag, tcflag_t iflag = 0) {
    termios settings = TypicalUserSettings();
    settings.c_lflag &= ~lflag;
    settings.c_iflag &= ~iflag;
    return settings;
}

termios WithChar(int index, cc_t value) {
    termios settings = TypicalUserSettings();
    settings.c_cc[index] = value;
    return settings;
}

class DriverActionTest : public testing::TestWithParam<DriverCase> {};

TEST_P(DriverActionTest, IsWhatTheDriverDoesWithTheControlCharacter) {
    const DriverCase& c = GetParam();
    const DriverAction action = keyboard_protocol::DriverActionFor(c.key, c.settings);
    EXPECT_EQ(action.signal, c.action.signal);
    EXPECT_EQ(action.flushInput, c.action.flushInput);
    EXPECT_EQ(action.stopOutput, c.action.stopOutput);
    EXPECT_EQ(action.startOutput, c.action.startOutput);
}

const termios kUsual = TypicalUserSettings();  // ISIG, IXON, ^C ^\ ^Z ^S ^Q
constexpr DriverAction kNothing{};

INSTANTIATE_TEST_SUITE_P(
    Keys, DriverActionTest,
    testing::Values(
        DriverCase{"CtrlC", CtrlKey('c'), kUsual, {SIGINT, true, false, true}},
        DriverCase{"CtrlBackslash", CtrlKey('\\'), kUsual, {SIGQUIT, true, false, true}},
        DriverCase{"CtrlZ", CtrlKey('z'), kUsual, {SIGTSTP, true, false, true}},
        DriverCase{"CtrlFourIsCtrlBackslash", CtrlKey('4'), kUsual, {SIGQUIT, true, false, true}},
        DriverCase{"CtrlAltC", CtrlKey('c', LEFT_ALT_PRESSED), kUsual, {SIGINT, true, false, true}},
        DriverCase{"NoflshKeepsTheInput",
                   CtrlKey('c'),
                   [] {
                       termios s = TypicalUserSettings();
                       s.c_lflag |= NOFLSH;
                       return s;
                   }(),
                   {SIGINT, false, false, true}},
        DriverCase{"WithoutIsigNoSignal", CtrlKey('c'), Without(ISIG), kNothing},
        DriverCase{"WithoutIxonOutputIsLeftAlone",
                   CtrlKey('c'),
                   Without(0, IXON),
                   {SIGINT, true, false, false}},
        DriverCase{"InterruptMovedToCtrlK",
                   CtrlKey('k'),
                   WithChar(VINTR, 0x0b),
                   {SIGINT, true, false, true}},
        DriverCase{"InterruptMovedAwayFromCtrlC", CtrlKey('c'), WithChar(VINTR, 0x0b), kNothing},
        DriverCase{"DisabledSuspendIsNothing", CtrlKey(' '), WithChar(VSUSP, _POSIX_VDISABLE),
                   kNothing},
        DriverCase{"CtrlSHoldsOutput", CtrlKey('s'), kUsual, {0, false, true, false}},
        DriverCase{"CtrlQLetsItGo", CtrlKey('q'), kUsual, {0, false, false, true}},
        DriverCase{"CtrlSWithoutIxon", CtrlKey('s'), Without(0, IXON), kNothing},
        // The control character itself came past the driver, which left it alone.
        DriverCase{"ControlCharacterAsSuch", {'C', LEFT_CTRL_PRESSED, 0x03}, kUsual, kNothing},
        DriverCase{"WithoutCtrl", {'C', 0, 'c'}, kUsual, kNothing},
        DriverCase{"CtrlWithAnArrow", {VK_UP, LEFT_CTRL_PRESSED, 0}, kUsual, kNothing}),
    [](const testing::TestParamInfo<DriverCase>& param) { return param.param.name; });

}  // namespace
