// The keys that the terminal's driver would have acted on had they come as control characters.
#include "platform/terminal/keys/keyboard_protocol.h"

#include <signal.h>

#include <gtest/gtest.h>

#include "support/pty_child.h"

namespace {

using keyboard_protocol::DriverAction;

// Builds a key as the plain character with Ctrl held, 'c' and not 0x03. The code is 0, so only the
// character and modifiers can decide the action. `more` is ORed in: CtrlKey('c', LEFT_ALT_PRESSED)
// is Ctrl+Alt+C.
DecodedKey CtrlKey(char character, DWORD more = 0) {
    return {0, LEFT_CTRL_PRESSED | more, character};
}

// One row of the table. The braces of `action` read signal, flushInput, suspendOutput,
// releaseOutput.
struct DriverCase {
    const char* name;
    DecodedKey key;
    termios settings;
    DriverAction action;
    friend void PrintTo(const DriverCase& c, std::ostream* os) { *os << c.name; }
};

// Clears only the given flags from the typical settings, so Without(0, IXON) keeps every local
// flag, ISIG included.
termios Without(tcflag_t lflag, tcflag_t iflag = 0) {
    termios settings = TypicalUserSettings();
    settings.c_lflag &= ~lflag;
    settings.c_iflag &= ~iflag;
    return settings;
}

// `index` is a c_cc slot such as VINTR. A value of 0x0b moves it to Ctrl+K, since 'k' & 0x1f is
// 0x0b. _POSIX_VDISABLE switches the slot off; on Linux that is 0, also the character of
// Ctrl+Space, so a bare comparison would wrongly match there.
termios WithChar(int index, cc_t value) {
    termios settings = TypicalUserSettings();
    settings.c_cc[index] = value;
    return settings;
}

class DriverActionTest : public testing::TestWithParam<DriverCase> {};

TEST_P(DriverActionTest, IsWhatTheDriverDoesWithTheControlCharacter) {
    const DriverCase& c = GetParam();
    const DriverAction action = keyboard_protocol::DriverActionFor(c.key, c.settings);
    // Compared field by field, so that a failure tells which part of the action differs.
    EXPECT_EQ(action.signal, c.action.signal);
    EXPECT_EQ(action.flushInput, c.action.flushInput);
    EXPECT_EQ(action.suspendOutput, c.action.suspendOutput);
    EXPECT_EQ(action.releaseOutput, c.action.releaseOutput);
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
                       // Without() can only clear flags, and this case needs one set.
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
        DriverCase{"CtrlSStopsOutput", CtrlKey('s'), kUsual, {0, false, true, false}},
        DriverCase{"CtrlQLetsItGo", CtrlKey('q'), kUsual, {0, false, false, true}},
        DriverCase{"CtrlSWithoutIxon", CtrlKey('s'), Without(0, IXON), kNothing},
        // The control character itself came past the driver, which left it alone.
        DriverCase{"ControlCharacterAsSuch", {'C', LEFT_CTRL_PRESSED, 0x03}, kUsual, kNothing},
        DriverCase{"WithoutCtrl", {'C', 0, 'c'}, kUsual, kNothing},
        DriverCase{"CtrlWithAnArrow", {VK_UP, LEFT_CTRL_PRESSED, 0}, kUsual, kNothing}),
    [](const testing::TestParamInfo<DriverCase>& param) { return param.param.name; });

}  // namespace
