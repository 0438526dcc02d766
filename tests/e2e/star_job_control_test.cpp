// Job control: Ctrl+Z under a shell that can continue star, and where none can (star as a
// window's own command); an interpreter stopped and continued with star; and a star left
// reading its terminal from the background after its shell has gone.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <thread>

#include "process_view.h"
#include "scratch_files.h"
#include "star_checks.h"
#include "star_session.h"

namespace {

using namespace std::chrono_literals;

// A shell with job control that starts star as a job of its own, then runs `after`; star's
// path is its $0.
std::vector<std::string> JobControlShell(const std::string& after) {
    return {"/bin/bash", "--norc", "--noprofile", "-c", "set -m; \"$0\"; " + after};
}

// Over a terminal that speaks the keyboard protocol, Ctrl+Z comes as "CSI 122 ; 5 u", which
// star turns into the stop that the driver would have made of ^Z; what star pushed is popped
// while it is stopped, and pushed again when it takes the keys back.
class CtrlZTest : public testing::TestWithParam<ProtocolTerminal::Kind> {
protected:
    std::size_t DepthInKeyMode() const {
        return GetParam() == ProtocolTerminal::Kind::Protocol ? 1 : 0;
    }
};

TEST_P(CtrlZTest, StopsWithTheSettingsRestoredAndFgTakesKeysAgain) {
    StarSession shell({.wrapper = JobControlShell("read -r go; fg"), .answers = GetParam()});
    ASSERT_TRUE(shell.WaitForStart()) << shell.ScreenText();
    const pid_t star = ProgramStartedBy(shell);
    ASSERT_GT(star, 0);
    ASSERT_TRUE(shell.WaitFor([&] { return InKeyMode(shell); }));
    ASSERT_TRUE(shell.WaitFor([&] { return shell.Terminal().Depth() == DepthInKeyMode(); }));
    shell.Type(shell.Terminal().Ctrl('z'));
    ASSERT_TRUE(shell.WaitFor([&] { return StateOf(star) == 'T'; })) << "star did not stop";
    EXPECT_TRUE(SameSettings(shell.Settings(), shell.SettingsBefore()));
    EXPECT_TRUE(shell.WaitForDepth(0)) << "stopped with the flag pushed";

    shell.Type("\r");  // the shell's read: then its fg
    ASSERT_TRUE(shell.WaitFor([&] { return InKeyMode(shell); }));
    ASSERT_TRUE(shell.WaitFor([&] { return shell.Terminal().Depth() == DepthInKeyMode(); }));
    const std::pair<int, int> at = shell.FindStar();
    shell.Type(kDown);
    ASSERT_TRUE(shell.WaitForStarAt(at.first, at.second + 2))
        << shell.ScreenText() << shell.OutputTail(4000);
    EndWithEsc(shell);
    EXPECT_TRUE(SameSettings(shell.Settings(), shell.SettingsBefore()));
    EXPECT_EQ(shell.Terminal().Depth(), 0u);
}

// Started as the terminal's own command, star's process group is orphaned: no shell could
// continue it, so Ctrl+Z must not stop it.
TEST_P(CtrlZTest, WhereNoShellCouldContinueStarLeavesItRunning) {
    StarSession star({.answers = GetParam()});
    ASSERT_TRUE(star.WaitForStart());
    ASSERT_TRUE(star.WaitFor([&] { return star.Terminal().Depth() == DepthInKeyMode(); }));
    star.Type(star.Terminal().Ctrl('z'));
    EXPECT_EQ(star.WaitForStop(1s), -1) << "stopped for good";
    EXPECT_TRUE(InKeyMode(star));
    EXPECT_EQ(star.Terminal().Depth(), DepthInKeyMode());
    star.Type(kDown);
    ASSERT_TRUE(star.WaitForStarAt(40, 14)) << star.ScreenText();
    EndWithEsc(star);
    EXPECT_TRUE(SameSettings(star.Settings(), star.SettingsBefore()));
    EXPECT_EQ(star.Terminal().Depth(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Terminals, CtrlZTest,
                         testing::Values(ProtocolTerminal::Kind::WithoutProtocol,
                                         ProtocolTerminal::Kind::Protocol),
                         testing::PrintToStringParamName());

// While the interpreter runs, the terminal's settings are the interpreter's, through a stop
// and a continue too.
TEST(StarJobControl, AnInterpreterStoppedAndContinuedKeepsItsOwnSettings) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "ThreadSanitizer holds star's stop handler back while it waits for the "
                    "interpreter, so star does not stop with it";
#endif
    const ScratchDirectory directory;
    const std::string interpreter =
        directory.Script("interpreter", "#!/bin/sh\nread -r line\necho \"typed:$line\"\n");
    StarSession shell(
        {.env = {{"COMSPEC", interpreter}}, .wrapper = JobControlShell("sleep 0.5; fg")});
    ASSERT_TRUE(shell.WaitForStart()) << shell.ScreenText();
    const pid_t star = ProgramStartedBy(shell);
    ASSERT_GT(star, 0);
    ASSERT_TRUE(shell.WaitFor([&] { return InKeyMode(shell); }));
    shell.Type(kEsc);
    ASSERT_TRUE(shell.WaitFor([&] { return ChildrenOf(star).size() == 1; })) << "no interpreter";
    ASSERT_TRUE(shell.WaitFor([&] { return !InKeyMode(shell); }));

    shell.Type("\x1a");
    ASSERT_TRUE(shell.WaitFor([&] { return StateOf(star) == 'T'; }))
        << "star did not stop: " << StateOf(star) << "\n"
        << shell.ScreenText();
    ASSERT_TRUE(shell.WaitFor([&] { return StateOf(star) != 'T'; })) << "no fg";
    // Back asleep in its wait for the interpreter: its handlers run on its own thread, so what
    // it does on continuing (taking the terminal, were it to) is done by then.
    EXPECT_TRUE(shell.WaitFor([&] { return StateOf(star) == 'S'; }))
        << "star did not wait for the interpreter again: " << StateOf(star);
    EXPECT_TRUE(shell.Settings().c_lflag & ECHO) << "the interpreter's line has no echo";
    EXPECT_TRUE(shell.Settings().c_lflag & ICANON) << "the interpreter's line is not edited";
    shell.Type("hello\r");
    EXPECT_TRUE(shell.WaitFor([&] { return shell.RowStartingWith("typed:hello") >= 0; }))
        << shell.ScreenText();
    EXPECT_TRUE(ExitedWith(shell.WaitForExit(), 0));
    EXPECT_TRUE(SameSettings(shell.Settings(), shell.SettingsBefore()));
}

// A job in the background whose shell has gone can neither read its terminal nor be stopped
// for reading it: its input has ended.
TEST(StarJobControl, ReadingFromTheBackgroundWithNoShellLeftEndsTheRun) {
    const AdoptsOrphans adopts;
    const ScratchDirectory directory;
    const std::string pidFile = directory / "pid";
    const std::string errors = directory / "errors";
    // The shell that starts star in the background is gone before star starts, so that
    // star's process group is orphaned; the session's leader stays.
    const std::string job =
        "set -m; (sleep 0.3; exec \"$0\" </dev/tty 2>" + errors + ") & echo $! >" + pidFile;
    StarSession shell(
        {.wrapper = {"/bin/sh", "-c", "/bin/sh -c '" + job + "' \"$0\"; exec sleep 30"}});
    shell.WaitFor([&] { return !FileText(pidFile).empty(); });
    const pid_t star = PidInFile(pidFile);
    ASSERT_GT(star, 0);

    ASSERT_TRUE(shell.WaitForStart()) << shell.ScreenText();
    shell.Type("x\r");  // a line for whoever reads the terminal: star tries to
    int status = -1;
    shell.WaitFor([&] { return waitpid(star, &status, WNOHANG) == star; });
    EXPECT_TRUE(ExitedWith(status, 1)) << "status " << status << "\n" << shell.ScreenText();
    const std::string message = FileText(errors);
    EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
    EXPECT_NE(message.find("background"), std::string::npos) << message;
    EXPECT_TRUE(SameSettings(shell.Settings(), shell.SettingsBefore()));
    if (status == -1) {
        kill(star, SIGKILL);
        waitpid(star, nullptr, 0);
    }
}

}  // namespace
