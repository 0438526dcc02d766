// The end of a run where the terminal is not simply there for star: an Esc while star's own
// output is suspended (Ctrl+S in the keyboard protocol's form), an ending signal while the
// terminal takes no output at all, and standard input closed or replaced under a running star.
// Each must end the run, and leave the terminal as the user had it.
#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>

#include "process_view.h"
#include "same_terminal_elsewhere.h"
#include "scratch_files.h"
#include "star_checks.h"
#include "star_session.h"

namespace {

using namespace std::chrono_literals;
using Kind = ProtocolTerminal::Kind;

// star under a shell that reads a line after it and shows what it got.
std::vector<std::string> ShellReadingALine() {
    return {"/bin/sh", "-c", "\"$0\"; read -r line; echo \"after:[$line]\""};
}

bool ShellGot(const StarSession& session, const std::string& line) {
    return ScreenShows(session, "after:[" + line + "]");
}

// The run over, the shell after star got "echo hi" whole (else: `why`), and the terminal is
// as the user had it.
void ExpectTheShellGotEchoHi(StarSession& star, const char* why) {
    EXPECT_TRUE(star.WaitFor([&] { return ShellGot(star, "echo hi"); }, 5s)) << why << "\n"
                                                                             << star.ScreenText();
    EXPECT_TRUE(ExitedWith(star.WaitForExit(5s), 0)) << RunState(star);
    EXPECT_TRUE(SameSettings(star.Settings(), star.SettingsBefore()));
    EXPECT_EQ(star.Terminal().Depth(), 0u) << "left pushed";
}

// Steers the star right, so that the output goes on each tick until it is suspended.
void SteerRight(StarSession& star) {
    star.Type(kRight);
    ASSERT_TRUE(star.WaitFor([&] { return star.FindStar().first > 40; })) << star.ScreenText();
}

// Waits until no more output comes: two ticks of quiet.
void WaitForQuiet(StarSession& star) {
    ASSERT_TRUE(star.WaitFor([&] { return !star.ReadSome(600ms); }, 5s)) << "the output went on";
}

// How often the thread `tid` of `pid` has gone to sleep so far; -1 when it is gone.
long Sleeps(pid_t pid, pid_t tid) {
    const std::string status =
        FileText("/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid) + "/status");
    const std::string field = "voluntary_ctxt_switches:";
    const auto at = status.find(field);
    return at == std::string::npos ? -1 : std::stol(status.substr(at + field.size()));
}

// Types `keys` and waits until star's reader is done with them: woken by them, it has read all
// there was and gone back to its wait. The terminal's count of unread bytes alone may show none
// before the bytes typed have reached it.
void TypeAndWaitUntilRead(StarSession& session, pid_t star, const std::string& keys) {
    const std::vector<pid_t> readers = ThreadsNamed(star, "star-input");
    ASSERT_EQ(readers.size(), 1u) << "no thread of star's is named for reading its input";
    const long before = Sleeps(star, readers[0]);
    session.Type(keys);
    ASSERT_TRUE(session.WaitFor(
        [&] {
            return Sleeps(star, readers[0]) > before && session.UnreadInput() == 0 &&
                   StateOf(readers[0]) == 'S';
        },
        5s))
        << "not read";
}

// Ctrl+S, then Esc in a read of its own.
void EscWhileSuspended(StarSession& session, pid_t star) {
    SteerRight(session);
    session.Type(session.Terminal().Ctrl('s'));
    WaitForQuiet(session);
    TypeAndWaitUntilRead(session, star, session.Terminal().Esc());
}

struct Release {
    const char* name;
    bool anyKeyRestarts;  // IXANY
    bool ctrlQ;           // Ctrl+Q lets the output go; else the pause's key does, by IXANY
    // Whether the output stays suspended until the key: not where IXANY lets the Esc itself,
    // typed after the Ctrl+S, restart it.
    bool suspendedUntilTheKey;
    friend void PrintTo(const Release& r, std::ostream* os) { *os << r.name; }
};

class EscWhileOutputSuspendedTest : public testing::TestWithParam<Release> {};

// What lets the output go is still read after the Esc: then the run ends as ever, the pause
// takes the one key after the Esc, and what follows it is the shell's.
TEST_P(EscWhileOutputSuspendedTest, EndsTheRunOnceTheOutputIsLetGo) {
    const Release& release = GetParam();
    termios settings = UserSettings();
    if (release.anyKeyRestarts) {
        settings.c_iflag |= IXANY;
    }
    StarSession star(
        {.wrapper = ShellReadingALine(), .settings = settings, .answers = Kind::Protocol});
    StartRun(star);
    EscWhileSuspended(star, ProgramStartedBy(star));
    if (release.suspendedUntilTheKey) {
        EXPECT_FALSE(star.WaitFor([&] { return PausePromptShown(star); }, 600ms))
            << "the output let go before the key\n"
            << star.ScreenText();
    }
    // In one write: the reader must stop at the key that lets the output go.
    star.Type((release.ctrlQ ? star.Terminal().Ctrl('q') : "") + "xecho hi\r");
    ASSERT_TRUE(star.WaitFor([&] { return PausePromptShown(star); }, 5s))
        << "no pause prompt: the output is still suspended\n"
        << star.ScreenText();
    const int promptRow = star.RowStartingWith(kPausePrompt);
    EXPECT_NE(star.Row(promptRow - 1).find('*'), std::string::npos) << star.ScreenText();
    ExpectTheShellGotEchoHi(star, "the shell did not get the line after the pause's key");
}

INSTANTIATE_TEST_SUITE_P(Keys, EscWhileOutputSuspendedTest,
                         testing::Values(Release{"CtrlQ", false, true, true},
                                         Release{"AnyKeyWithIxany", true, false, false}),
                         [](const testing::TestParamInfo<Release>& param) {
                             return param.param.name;
                         });

// A Ctrl+S after the Esc, even in the Esc's own write, is never read by star: the run ends at
// once, the Ctrl+S is the pause's key, and what is typed next is the shell's, whole.
TEST(StarRunEnd, ACtrlSInTheEscsWriteIsThePausesKey) {
    StarSession star({.wrapper = ShellReadingALine(), .answers = Kind::Protocol});
    StartRun(star);
    SteerRight(star);
    star.Type(star.Terminal().Esc() + star.Terminal().Ctrl('s'));
    ASSERT_TRUE(star.WaitFor([&] { return PausePromptShown(star); }, 5s))
        << "no pause prompt: star's output suspended\n"
        << star.ScreenText();
    star.Type("echo hi\r");
    ExpectTheShellGotEchoHi(star, "the pause did not take the Ctrl+S");
}

// Ctrl+C after the Esc, the output still suspended: star ends by SIGINT, as the driver would
// have made of it, with the terminal back.
TEST(StarRunEnd, CtrlCAfterAnEscWhileTheOutputIsSuspendedEndsStarByTheSignal) {
    StarSession star({.answers = Kind::Protocol});
    StartRun(star);
    EscWhileSuspended(star, star.Pid());
    star.Type(star.Terminal().Ctrl('c'));
    const int status = star.WaitForExit(5s);
    EXPECT_TRUE(EndedBySignal(status, SIGINT)) << StatusText(status);
    EXPECT_TRUE(SameSettings(star.Settings(), star.SettingsBefore()));
    EXPECT_TRUE(star.WaitFor([&] { return star.Terminal().Depth() == 0; }, 3s)) << "left pushed";
}

class SignalWhileTheTerminalTakesNoOutputTest : public testing::TestWithParam<Kind> {};

// The terminal stops taking output (a stalled link, a terminal that has stopped reading,
// tcflow from another program): an ending signal still ends star, by that signal, soon, with
// the terminal's settings back.
TEST_P(SignalWhileTheTerminalTakesNoOutputTest, EndsStarByItWithTheSettingsBack) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "ThreadSanitizer holds a signal's handler back until the call it came in "
                    "returns, and a write to a terminal that takes no output never does";
#endif
    StarSession star({.answers = GetParam()});
    StartRun(star);
    const SameTerminalElsewhere terminal(star.Pid());
    ASSERT_GE(terminal.Fd(), 0) << "cannot open star's terminal";
    ASSERT_EQ(tcflow(terminal.Fd(), TCOOFF), 0);  // NOLINT(concurrency-mt-unsafe): one thread
    star.Signal(SIGTERM);
    // Far longer than any bounded wait of star's, far shorter than forever.
    const int status = star.WaitForExit(5s);
    EXPECT_TRUE(EndedBySignal(status, SIGTERM)) << StatusText(status);
    EXPECT_TRUE(SameSettings(star.Settings(), star.SettingsBefore()))
        << "left in key mode: " << ((star.Settings().c_lflag & ECHO) ? "echo" : "no echo");
}

INSTANTIATE_TEST_SUITE_P(Terminals, SignalWhileTheTerminalTakesNoOutputTest,
                         testing::Values(Kind::Protocol, Kind::WithoutProtocol),
                         testing::PrintToStringParamName());

// What a debugger attached to `pid` prints after calling `call` in it; empty when it could not
// attach (ptrace refused, no gdb).
std::string CallInProcess(pid_t pid, const std::string& call) {
    const std::string command = "timeout 60 gdb -batch -nx -p " + std::to_string(pid) +
                                " -ex 'call (int)" + call + "' 2>&1";
    // NOLINTNEXTLINE(cert-env33-c): the test's own command, started from its only thread
    FILE* gdb = popen(command.c_str(), "r");
    if (gdb == nullptr) {
        return "";
    }
    std::string printed;
    std::array<char, 512> chunk{};
    while (std::fgets(chunk.data(), static_cast<int>(chunk.size()), gdb) != nullptr) {
        printed += chunk.data();
    }
    pclose(gdb);
    return printed;
}

struct LostInput {
    const char* name;
    std::string call;  // in star, by a debugger
    friend void PrintTo(const LostInput& l, std::ostream* os) { *os << l.name; }
};

class StandardInputLostTest : public testing::TestWithParam<LostInput> {};

// Descriptor 0 closed or replaced under a running star: star can read no more keys and ends
// with status 1, and its terminal, still its standard output, is as the user had it.
TEST_P(StandardInputLostTest, EndsStarWithItsTerminalBack) {
    // Descriptor 3: what replaces standard input.
    StarSession star(
        {.wrapper = {"/bin/sh", "-c", "exec \"$0\" 3</dev/null"}, .answers = Kind::Protocol});
    StartRun(star);
    const std::string printed = CallInProcess(star.Pid(), GetParam().call);
    if (printed.find("$1 = 0") == std::string::npos) {
        if (printed.find("ptrace") != std::string::npos || printed.empty()) {
            GTEST_SKIP() << "no debugger may attach to star here: " << printed;
        }
        // The packages' stars are stripped: the debugger finds no function of star's to call.
        if (printed.find("No symbol table is loaded") != std::string::npos) {
            GTEST_SKIP() << "the debugger finds no symbols in this star: " << printed;
        }
        FAIL() << "the debugger's call failed: " << printed;
    }
    const int status = star.WaitForExit(5s);
    EXPECT_TRUE(ExitedWith(status, 1)) << StatusText(status);
    EXPECT_TRUE(SameSettings(star.Settings(), star.SettingsBefore()))
        << "left in key mode: " << ((star.Settings().c_lflag & ECHO) ? "echo" : "no echo") << ", "
        << ((star.Settings().c_lflag & ICANON) ? "icanon" : "no icanon");
    EXPECT_EQ(star.Terminal().Depth(), 0u) << "left pushed";
}

INSTANTIATE_TEST_SUITE_P(Descriptors, StandardInputLostTest,
                         testing::Values(LostInput{"Closed", "close(0)"},
                                         // A dup2 that succeeds returns the descriptor it made: 0.
                                         LostInput{"ReplacedByDevNull", "dup2(3, 0)"}),
                         [](const testing::TestParamInfo<LostInput>& param) {
                             return param.param.name;
                         });

}  // namespace
