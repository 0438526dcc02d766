// Stops other than Ctrl+Z under a shell with job control: SIGTTOU and SIGTTIN sent to star in
// the foreground stop it as Ctrl+Z does, with the user's settings back and the keyboard
// protocol's flag popped; SIGSTOP, which no program can catch, leaves them as they were. After
// each, `fg` gives star its key mode back, with the flag pushed once. A star in the background
// is stopped as any job is, and changes nothing of the terminal from there.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "job_control_shell.h"
#include "process_view.h"
#include "scratch_files.h"
#include "star_checks.h"
#include "star_session.h"

namespace {

using namespace std::chrono_literals;
using Kind = ProtocolTerminal::Kind;

bool InLineModeWithEcho(const StarSession& star) {
    return (star.Settings().c_lflag & (ICANON | ECHO)) == (ICANON | ECHO);
}

// Steered down with an arrow: the star moves down from where it is.
bool Steers(StarSession& shell) {
    const std::pair<int, int> at = shell.FindStar();
    shell.Type(kDown);
    return shell.WaitForStarAt(at.first, at.second + 2, 5s);
}

// The run ended with Esc at the pause, star's shell done, and the terminal as it was.
void ExpectEndsWithTheTerminalBack(StarSession& shell) {
    shell.Type(shell.Terminal().Esc());
    ASSERT_TRUE(shell.WaitFor([&] { return PausePromptShown(shell); }, 5s)) << shell.ScreenText();
    EXPECT_EQ(AnswerThePause(shell), "");  // star's shell, done with it, ends with its status
    EXPECT_TRUE(SameSettings(shell.Settings(), shell.SettingsBefore()));
    EXPECT_EQ(shell.Terminal().Depth(), 0u) << "left pushed";
}

struct Stop {
    const char* name;
    int signal;
    bool interactive;  // the shell's
    friend void PrintTo(const Stop& s, std::ostream* os) { *os << s.name; }
};

class StoppedInTheForegroundTest : public testing::TestWithParam<Stop> {};

TEST_P(StoppedInTheForegroundTest, StopsWithTheTerminalBackAndFgTakesTheKeysAgain) {
    const Stop& stop = GetParam();
    // The shell waits for a file, not for a line: a read of the terminal in star's settings
    // would end at once. Then line mode and echo before `fg`, as a user mends a terminal left
    // in key mode (`stty sane`), back to just what it was: star must take its own settings
    // again however it finds the terminal.
    const ScratchDirectory directory;
    const std::string go = directory / "go";
    StarSession shell({.wrapper = JobControlShell(
                           stop.interactive, "\"$0\"; until [ -e " + go +
                                                 " ]; do sleep 0.02; done; "
                                                 "stty icanon echo min 1 time 0; fg >/dev/null"),
                       .answers = Kind::Protocol});
    StartRun(shell);
    const pid_t star = ProgramStartedBy(shell);
    ASSERT_GT(star, 0);
    ASSERT_TRUE(shell.WaitFor([&] { return InKeyMode(shell); }));

    kill(star, stop.signal);
    ASSERT_TRUE(shell.WaitFor([&] { return StateOf(star) == 'T'; })) << "star did not stop";
    if (stop.signal != SIGSTOP) {
        EXPECT_TRUE(SameSettings(shell.Settings(), shell.SettingsBefore()))
            << "stopped in star's settings: "
            << (InKeyMode(shell) ? "key mode" : "not as they were");
        EXPECT_TRUE(shell.WaitFor([&] { return shell.Terminal().Depth() == 0; }, 3s))
            << "stopped with the flag pushed";
    }

    const std::ofstream created(go);  // the shell's stty, then its fg
    ASSERT_TRUE(shell.WaitFor([&] { return StateOf(star) != 'T'; })) << "no fg";
    EXPECT_TRUE(shell.WaitFor([&] { return InKeyMode(shell); }, 3s))
        << "continued in the shell's settings: "
        << (InLineModeWithEcho(shell) ? "icanon echo" : "not key mode");
    EXPECT_TRUE(shell.WaitFor([&] { return shell.Terminal().Depth() >= 1; }, 3s))
        << "continued with the flag popped";
    EXPECT_TRUE(Steers(shell)) << "an arrow does not steer\n" << shell.ScreenText();
    EXPECT_EQ(shell.Terminal().Depth(), 1u) << "pushed more than once";
    ExpectEndsWithTheTerminalBack(shell);
}

INSTANTIATE_TEST_SUITE_P(Signals, StoppedInTheForegroundTest,
                         testing::Values(Stop{"TtouUnderAUsersShell", SIGTTOU, true},
                                         Stop{"TtinUnderAUsersShell", SIGTTIN, true},
                                         Stop{"StopUnderAUsersShell", SIGSTOP, true},
                                         // A shell that puts back nothing: what star left shows.
                                         Stop{"Ttou", SIGTTOU, false}, Stop{"Ttin", SIGTTIN, false},
                                         Stop{"Stop", SIGSTOP, false}),
                         [](const testing::TestParamInfo<Stop>& param) {
                             return param.param.name;
                         });

// Started in the background, star is stopped as soon as it would change the terminal, and
// has changed nothing of it; `fg` gives it the keys.
TEST(StarStopAndContinue, StartedInTheBackgroundItIsStoppedAsAnyJob) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "ThreadSanitizer holds star's SIGTTOU handler back until the call that "
                    "raised it returns, and the kernel restarts that call, raising it again: "
                    "from the background star never stops under it";
#endif
    StarSession shell({.wrapper = JobControlShell(false, "\"$0\" & read -r go; fg >/dev/null"),
                       .answers = Kind::Protocol});
    const pid_t star = ProgramStartedBy(shell);
    ASSERT_GT(star, 0);
    ASSERT_TRUE(shell.WaitFor([&] { return StateOf(star) == 'T'; })) << "star did not stop";
    shell.Pump(300ms);  // time for star to change the terminal, were it to
    EXPECT_TRUE(SameSettings(shell.Settings(), shell.SettingsBefore()));
    EXPECT_EQ(shell.Terminal().Depth(), 0u);
    EXPECT_EQ(shell.Terminal().Pushes(), 0);

    shell.Type("\r");
    StartRun(shell);
    ASSERT_TRUE(shell.WaitFor([&] { return InKeyMode(shell); })) << "not in key mode after fg";
    EXPECT_TRUE(Steers(shell)) << "an arrow does not steer\n" << shell.ScreenText();
    EXPECT_EQ(shell.Terminal().Depth(), 1u);
    ExpectEndsWithTheTerminalBack(shell);
}

// Stopped in the foreground by Ctrl+Z, then continued in the background with `bg`: star stops
// again until `fg`, having taken back nothing of the terminal from the background.
TEST(StarStopAndContinue, ContinuedInTheBackgroundItStopsAgainUntilFg) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "ThreadSanitizer holds star's SIGTTOU handler back until the call that "
                    "raised it returns, and the kernel restarts that call, raising it again: "
                    "from the background star never stops under it";
#endif
    StarSession shell({.wrapper = JobControlShell(false,
                                                  "\"$0\"; read -r go; bg; read -r go; "
                                                  "fg >/dev/null"),
                       .answers = Kind::Protocol});
    StartRun(shell);
    const pid_t star = ProgramStartedBy(shell);
    ASSERT_GT(star, 0);
    shell.Type(shell.Terminal().Ctrl('z'));
    ASSERT_TRUE(shell.WaitFor([&] { return StateOf(star) == 'T'; })) << "star did not stop";
    ASSERT_TRUE(shell.WaitFor([&] { return shell.Terminal().Depth() == 0; }, 3s));

    shell.Type("\r");  // bg
    // bash says so, naming the job by its command: "$0".
    ASSERT_TRUE(shell.WaitFor([&] { return ScreenShows(shell, "\"$0\" &"); }))
        << shell.ScreenText();
    ASSERT_TRUE(shell.WaitFor([&] { return StateOf(star) == 'T'; }))
        << "star runs in the background";
    shell.Pump(300ms);  // time for star to take the terminal, were it to
    EXPECT_EQ(StateOf(star), 'T');
    EXPECT_TRUE(SameSettings(shell.Settings(), shell.SettingsBefore()))
        << "changed from the background";
    EXPECT_EQ(shell.Terminal().Depth(), 0u) << "pushed from the background";

    shell.Type("\r");  // fg
    ASSERT_TRUE(shell.WaitFor([&] { return InKeyMode(shell); })) << "not in key mode after fg";
    ASSERT_TRUE(shell.WaitFor([&] { return shell.Terminal().Depth() == 1; }));
    EXPECT_TRUE(Steers(shell)) << "an arrow does not steer\n" << shell.ScreenText();
    EXPECT_EQ(shell.Terminal().Depth(), 1u);
    ExpectEndsWithTheTerminalBack(shell);
}

// Stopped while its own output is held (Ctrl+S in the protocol's form), star takes the
// protocol back with the keys after `fg`, still held: so that Ctrl+Q comes in the protocol's
// form, which star alone acts on, and lets its output go. A Ctrl+Q as the driver's own byte
// would find no output of the driver's to release, and star held for good.
TEST(StarStopAndContinue, StoppedWhileItsOutputIsHeldCtrlQLetsItGoAfterFg) {
    StarSession shell({.wrapper = JobControlShell(false, "\"$0\"; read -r go; fg >/dev/null"),
                       .answers = Kind::Protocol});
    StartRun(shell);
    const pid_t star = ProgramStartedBy(shell);
    ASSERT_GT(star, 0);
    ASSERT_TRUE(shell.WaitForDepth(1)) << "not pushed";
    shell.Type(shell.Terminal().Ctrl('s'));
    ASSERT_TRUE(shell.WaitFor([&] { return !shell.ReadSome(600ms); }, 5s)) << "not held";
    // Sent, not typed: Ctrl+Z would let the output go, as the driver's own does.
    kill(star, SIGTSTP);
    ASSERT_TRUE(shell.WaitFor([&] { return StateOf(star) == 'T'; })) << "star did not stop";
    ASSERT_TRUE(shell.WaitForDepth(0, 3s)) << "stopped with the flag pushed";

    shell.Type("\r");  // fg
    ASSERT_TRUE(shell.WaitFor([&] { return StateOf(star) != 'T'; })) << "no fg";
    ASSERT_TRUE(shell.WaitFor([&] { return InKeyMode(shell) && shell.Terminal().Depth() == 1; }))
        << "held and continued without the protocol";
    const std::pair<int, int> held = shell.FindStar();
    shell.Type(shell.Terminal().Ctrl('q'));
    shell.Type(kDown);
    EXPECT_TRUE(shell.WaitForStarAt(held.first, held.second + 2, 5s)) << "the output stays held\n"
                                                                      << shell.ScreenText();
    ExpectEndsWithTheTerminalBack(shell);
}

}  // namespace
