// Ctrl+S in the keyboard protocol's form, "CSI 115 ; 5 u", under IXON: star holds its own output
// back, as the driver would hold a ^S's, and nothing of that hold outlives it or keeps it from
// ending: a signal still ends it, another key lets the output go where IXANY says so, and after
// kill -9 the next program's output reaches the terminal.
#include <signal.h>

#include <gtest/gtest.h>

#include "star_checks.h"
#include "star_session.h"

namespace {

using namespace std::chrono_literals;
using Kind = ProtocolTerminal::Kind;

// Steers the star right, then holds the output with Ctrl+S and waits until no more comes: the
// star's cell, where the output stopped.
std::pair<int, int> HoldTheOutput(StarSession& star) {
    EXPECT_TRUE(star.WaitForStart()) << star.ScreenText();
    if (star.Terminal().GetKind() == Kind::Protocol) {
        EXPECT_TRUE(star.WaitForDepth(1)) << "not pushed";
    }
    star.Type(kRight);
    EXPECT_TRUE(star.WaitFor([&] { return star.FindStar().first > 40; })) << star.ScreenText();
    star.Type(star.Terminal().Ctrl('s'));
    // Quiet for two ticks: held.
    const bool held = star.WaitFor([&] { return !star.ReadSome(600ms); }, 5s);
    EXPECT_TRUE(held) << "the output went on";
    return star.FindStar();
}

struct Ending {
    const char* name;
    int signal;
    Kind kind = Kind::Protocol;
    friend void PrintTo(const Ending& e, std::ostream* os) { *os << e.name; }
};

class SignalWhileHeldTest : public testing::TestWithParam<Ending> {};

TEST_P(SignalWhileHeldTest, EndsStarByThatSignalWithTheTerminalBack) {
#if defined(__SANITIZE_THREAD__)
    if (GetParam().kind == Kind::WithoutProtocol) {
        GTEST_SKIP() << "ThreadSanitizer holds a signal's handler back until the call it came in "
                        "returns, and a write the driver's ^S stopped never does";
    }
#endif
    StarSession star({.answers = GetParam().kind});
    HoldTheOutput(star);
    star.Signal(GetParam().signal);
    const int status = star.WaitForExit(5s);
    ASSERT_TRUE(EndedBySignal(status, GetParam().signal)) << "status " << status;
    EXPECT_TRUE(SameSettings(star.Settings(), star.SettingsBefore()));
    EXPECT_TRUE(star.WaitForDepth(0, 3s)) << "left pushed";
}

INSTANTIATE_TEST_SUITE_P(
    Signals, SignalWhileHeldTest,
    testing::Values(Ending{"Term", SIGTERM}, Ending{"Hangup", SIGHUP}, Ending{"Usr1", SIGUSR1},
                    // The driver's own hold, of a ^S, for comparison.
                    Ending{"TermDuringTheDriversHold", SIGTERM, Kind::WithoutProtocol}),
    [](const testing::TestParamInfo<Ending>& param) { return param.param.name; });

struct Release {
    const char* name;
    Kind kind;
    bool anyKeyRestarts;  // IXANY
    std::string key;
    bool releases;
    friend void PrintTo(const Release& r, std::ostream* os) { *os << r.name; }
};

class ReleaseTest : public testing::TestWithParam<Release> {};

// Ctrl+Q lets the output go in either form (star_keyboard_protocol_test.cpp); with IXANY any
// key does, as the driver's does.
TEST_P(ReleaseTest, LetsTheOutputGoOnlyWhereTheSettingsSaySo) {
    const Release& release = GetParam();
    termios settings = UserSettings();
    if (release.anyKeyRestarts) {
        settings.c_iflag |= IXANY;
    }
    StarSession star({.settings = settings, .answers = release.kind});
    const std::pair<int, int> held = HoldTheOutput(star);
    star.Type(release.key);
    if (release.releases) {
        ASSERT_TRUE(star.WaitFor([&] { return star.FindStar() != held; }, 3s)) << "still held\n"
                                                                               << star.ScreenText();
    } else {
        star.Pump(1s);
        EXPECT_EQ(star.FindStar(), held) << "let go by a key IXON alone ignores";
        star.Type(star.Terminal().Ctrl('q'));
    }
    EndWithEsc(star);
    EXPECT_TRUE(SameSettings(star.Settings(), star.SettingsBefore()));
}

INSTANTIATE_TEST_SUITE_P(
    Keys, ReleaseTest,
    testing::Values(Release{"LetterWithAnyKeyRestarting", Kind::Protocol, true, "x", true},
                    Release{"ArrowWithAnyKeyRestarting", Kind::Protocol, true, kDown, true},
                    Release{"LetterWithoutIt", Kind::Protocol, false, "x", false},
                    // The driver's own hold, for comparison.
                    Release{"LetterWithAnyKeyRestartingTheDriversHold", Kind::WithoutProtocol, true,
                            "x", true}),
    [](const testing::TestParamInfo<Release>& param) { return param.param.name; });

// SIGKILL cannot be caught: star leaves the terminal as it had it, but no hold of the output
// that the next program, or the shell, would not know how to undo.
TEST(StarOutputHold, OutlivesNoKillOfStar) {
    StarSession shell(
        {.wrapper = {"/bin/sh", "-c", "\"$0\"; echo \"after:[star]\""}, .answers = Kind::Protocol});
    HoldTheOutput(shell);
    const pid_t star = ProgramStartedBy(shell);
    ASSERT_GT(star, 0);
    kill(star, SIGKILL);
    EXPECT_TRUE(shell.WaitFor([&] { return ScreenShows(shell, "after:[star]"); }, 5s))
        << "the shell's output is held\n"
        << shell.ScreenText();
}

}  // namespace
