// star put in the background with the terminal in its key mode, by a shell that then exits:
// an orphaned job, which can neither read the terminal nor be stopped for trying. It ends, and
// puts the terminal back first, though the terminal's driver refuses a background job's
// changes where no stop could make it wait for the foreground.
#include <signal.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include "process_view.h"
#include "scratch_files.h"
#include "star_checks.h"
#include "star_session.h"

namespace {

using namespace std::chrono_literals;
using Kind = ProtocolTerminal::Kind;

class LeftInTheBackgroundTest : public testing::TestWithParam<Kind> {};

TEST_P(LeftInTheBackgroundTest, EndsWithTheTerminalAsBefore) {
    const AdoptsOrphans adopts;
    const ScratchDirectory directory;
    const std::string pidFile = directory / "pid";
    const std::string errors = directory / "errors";
    // A shell with job control brings star to the foreground; stopped there (by SIGSTOP, which
    // star cannot catch, so that its key mode stays), star is sent to the background, and the
    // shell exits. The session's leader stays, so that the terminal stays the session's. dash,
    // not bash: bash puts its own settings back when a job stops, and would hide the fault.
    const std::string job = "trap \"\" HUP; set -m; \"$0\" 2>" + errors + " & echo $! >" + pidFile +
                            "; fg >/dev/null; bg >/dev/null; exit 0";
    StarSession shell(
        {.wrapper = {"/bin/sh", "-c", "/bin/sh -c '" + job + "' \"$0\"; exec sleep 30"},
         .answers = GetParam()});
    shell.WaitFor([&] { return !FileText(pidFile).empty(); });
    const pid_t star = PidInFile(pidFile);
    ASSERT_GT(star, 0);
    ASSERT_TRUE(shell.WaitForStart()) << shell.ScreenText();
    ASSERT_TRUE(shell.WaitFor([&] { return !(shell.Settings().c_lflag & (ICANON | ECHO)); }))
        << "never in key mode";
    if (GetParam() == Kind::Protocol) {
        ASSERT_TRUE(shell.WaitForDepth(1)) << "not pushed";
    }

    // Nothing left for star to read: a read from the background while the shell is still there
    // would stop star, and the shell's going might miss that stop.
    // Asked, and every answer read.
    ASSERT_TRUE(shell.WaitFor([&] {
        return shell.Output().find("\x1b[?u") != std::string::npos && shell.AnswersDue() == 0 &&
               shell.UnreadInput() == 0;
    }));
    kill(star, SIGSTOP);
    // The shell has gone once star is the child of this process.
    ASSERT_TRUE(shell.WaitFor([&] {
        const std::vector<pid_t> adopted = ChildrenOf(getpid());
        return std::find(adopted.begin(), adopted.end(), star) != adopted.end();
    })) << "the shell did not exit";
    shell.Type("x\r");  // a line for whoever reads the terminal: star tries to
    int status = -1;
    shell.WaitFor([&] { return waitpid(star, &status, WNOHANG) == star; }, 5s);
    if (status == -1) {
        kill(star, SIGKILL);
        waitpid(star, nullptr, 0);
    }
    EXPECT_TRUE(ExitedWith(status, 1)) << "status " << status << "\n" << shell.ScreenText();
    const std::string message = FileText(errors);
    EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
    EXPECT_TRUE(SameSettings(shell.Settings(), shell.SettingsBefore()))
        << "left in key mode: " << ((shell.Settings().c_lflag & ECHO) ? "echo" : "no echo");
    EXPECT_TRUE(shell.WaitForDepth(0)) << "left pushed";
}

INSTANTIATE_TEST_SUITE_P(Terminals, LeftInTheBackgroundTest,
                         testing::Values(Kind::Protocol, Kind::WithoutProtocol),
                         testing::PrintToStringParamName());

}  // namespace
