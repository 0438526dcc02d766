// What only the terminal build does: its interpreter, its terminal settings on every way out,
// resizing, and refusing what is not a terminal. The rest, for every build, is
// in star_console_test.cpp.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <thread>

#include "scratch_files.h"
#include "star_checks.h"
#include "star_session.h"
#include "support/pty_open.h"

namespace {

using namespace std::chrono_literals;

// Runs the star program on pseudo-terminals and checks it from outside, by the screen it draws,
// its exit status and the termios settings it leaves behind. Most tests share one path through
// StarSession: start with options, wait until the star stands at column 40, row 12, type keys or
// send a signal, collect the exit status, then compare Settings() with SettingsBefore(). Waiting
// for the star first matters, since keys or signals sent earlier would reach a program still
// starting up. The redirection tests do without a session and fork the binary themselves, because
// they need descriptors that are not one ordinary terminal.
std::vector<std::string> DottedScreen(int rows, int columns) {
    return std::vector<std::string>(static_cast<std::size_t>(rows - 1),
                                    std::string(static_cast<std::size_t>(columns), '.'));
}

TEST(StarInTerminal, ComspecNamesTheInterpreterThatRunsPause) {
    const ScratchDirectory directory;
    const std::string log = directory / "arguments";
    const std::string script = directory.Script(
        "interpreter",
        "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]' \"$a\"; done > '" + log + "'\nexit 3\n");

    StarSession star({.env = {{"COMSPEC", script}}});
    ASSERT_TRUE(star.WaitForStart());
    star.Type(kEsc);
    EXPECT_TRUE(ExitedWith(star.WaitForExit(), 0));  // whatever the interpreter returned
    EXPECT_EQ(FileText(log), "[/c][pause]");
    EXPECT_EQ(star.ScreenText().find(kPausePrompt), std::string::npos);
    EXPECT_TRUE(SameSettings(star.Settings(), star.SettingsBefore()));
}

TEST(StarInTerminal, ComspecThatCannotRunFallsBackToTheBuiltInPause) {
    StarSession star({.env = {{"COMSPEC", "/nonexistent/cmd.exe"}}});
    ASSERT_TRUE(star.WaitForStart());
    EndWithEsc(star);
}

struct WayOut {
    const char* name;
    // Has to bring star to its end, as the test waits for the exit straight afterwards.
    std::function<void(StarSession&)> leave;
    int signal;  // 0: a normal exit with code 0
    // A terminal that speaks the keyboard protocol sends Esc and Ctrl+C as "CSI ... u".
    ProtocolTerminal::Kind answers = ProtocolTerminal::Kind::WithoutProtocol;
    friend void PrintTo(const WayOut& w, std::ostream* os) { *os << w.name; }
};

class WaysOutTest : public testing::TestWithParam<WayOut> {};

// Whatever way the run ends, the settings are as they were and what star pushed is popped.
TEST_P(WaysOutTest, LeaveTheTerminalSettingsExactlyAsTheyWere) {
    const WayOut& way = GetParam();
    StarSession star({.answers = way.answers});
    ASSERT_TRUE(star.WaitForStart());
    const termios during = star.Settings();
    EXPECT_FALSE(during.c_lflag & (ICANON | ECHO)) << "keys arrive at once and unechoed";
    EXPECT_TRUE(during.c_lflag & ISIG) << "Ctrl+C still interrupts";
    if (way.answers == ProtocolTerminal::Kind::Protocol) {
        ASSERT_TRUE(star.WaitForDepth(1)) << "not pushed";
    }

    way.leave(star);
    const int status = star.WaitForExit();
    if (way.signal == 0) {
        EXPECT_TRUE(ExitedWith(status, 0)) << status;
    } else {
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == way.signal) << status;
    }
    EXPECT_TRUE(SameSettings(star.Settings(), star.SettingsBefore()));
    EXPECT_TRUE(star.WaitForDepth(0)) << "left pushed";
    EXPECT_EQ(star.Terminal().Pushes(), star.Terminal().Pops());
}

void EndWithEscAndTheCall(StarSession& s) {
    ToThePause(s);
    s.Type(" ");
}
// The terminal supplies the bytes for the chord, so the same function serves the cases with and
// without the keyboard protocol.
void CtrlC(StarSession& s) { s.Type(s.Terminal().Ctrl('c')); }
void CtrlBackslash(StarSession& s) { s.Type(s.Terminal().Ctrl('\\')); }
void Term(StarSession& s) { s.Signal(SIGTERM); }
// Esc alone would lead to exit code 0, but an interrupt during the pause must still end the run by
// SIGINT.
void CtrlCDuringPause(StarSession& s) {
    ToThePause(s);
    CtrlC(s);
}

constexpr auto kProtocol = ProtocolTerminal::Kind::Protocol;

// The function given last turns each case's name into part of the test's name, so names must be
// unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Terminal, WaysOutTest,
    testing::Values(WayOut{"Esc", EndWithEscAndTheCall, 0}, WayOut{"CtrlC", CtrlC, SIGINT},
                    WayOut{"CtrlBackslash", CtrlBackslash, SIGQUIT}, WayOut{"Term", Term, SIGTERM},
                    WayOut{"Hangup", [](StarSession& s) { s.Signal(SIGHUP); }, SIGHUP},
                    WayOut{"CtrlCDuringPause", CtrlCDuringPause, SIGINT},
                    // Keys with Ctrl come as "CSI number ; 5 u" here, past the driver.
                    WayOut{"EscOverTheProtocol", EndWithEscAndTheCall, 0, kProtocol},
                    WayOut{"CtrlCOverTheProtocol", CtrlC, SIGINT, kProtocol},
                    WayOut{"CtrlBackslashOverTheProtocol", CtrlBackslash, SIGQUIT, kProtocol},
                    WayOut{"TermOverTheProtocol", Term, SIGTERM, kProtocol},
                    WayOut{"CtrlCDuringPauseOverTheProtocol", CtrlCDuringPause, SIGINT, kProtocol}),
    [](const testing::TestParamInfo<WayOut>& param) { return param.param.name; });

TEST(StarInTerminal, OutputErrorStillEndsWithTheSettingsRestored) {
    StarSession star({.separateOutputTerminal = true});
    ASSERT_TRUE(star.WaitForStart());
    star.BreakOutputTerminal();
    star.Type(kRight);
    std::this_thread::sleep_for(600ms);
    star.Type(kEsc);
    // Read, then alone for longer than any hold for the rest of a key: the next key is one of
    // its own, the pause's, whenever the pause comes.
    EXPECT_TRUE(star.WaitFor([&] { return star.UnreadInput() == 0; })) << "the Esc never read";
    std::this_thread::sleep_for(100ms);
    star.Type("k");
    EXPECT_TRUE(ExitedWith(star.WaitForExit(), 0));
    EXPECT_TRUE(SameSettings(star.Settings(), star.SettingsBefore()));
}

#if defined(OWN_DEVPTS)
// Where /dev/pts is a devpts of its own (a container's), the terminal of star's number there
// is another one: star must set and write to its own, taking keys one at a time from it.
TEST(StarInTerminal, TakesItsOwnTerminalWhereAnotherHasItsName) {
    StarSession star({.wrapper = {OWN_DEVPTS}});
    ASSERT_TRUE(star.WaitFor([&] { return star.StarAtStart() || ScreenShows(star, "cannot"); }))
        << star.ScreenText();
    if (!star.StarAtStart()) {
        GTEST_SKIP() << "no devpts of its own here: " << star.ScreenText();
    }
    star.Type(kDown);
    EXPECT_TRUE(star.WaitForStarAt(star::kStartColumn, star::kStartRow + 1))
        << "the arrow never reached star\n"
        << star.ScreenText();
    EndWithEsc(star);
    EXPECT_TRUE(SameSettings(star.Settings(), star.SettingsBefore()));
}
#endif

TEST(StarInTerminal, FollowsTheWindowWhenItIsResized) {
    StarSession star({.rows = 14, .columns = 42, .screen = DottedScreen(14, 42)});
    ASSERT_TRUE(star.WaitForStart());
    // The resize's signal is pending for star before the arrow is typed: the arrow's ticks come
    // after star has learnt of it.
    star.Resize(14, 60);
    star.Type(kRight);
    // Columns 42 and on exist only in the wider window.
    ASSERT_TRUE(star.WaitForStarAt(44, 12)) << star.ScreenText();
    EXPECT_EQ(star.Row(12).substr(40, 4), "    ");
    EndWithEsc(star);
}

struct TerminalType {
    const char* name;
    std::map<std::string, std::string> env;
    // Removal is separate from env because an unset variable is not the same as one set to an
    // empty value.
    std::vector<std::string> envRemoved;
    bool refused;
    friend void PrintTo(const TerminalType& t, std::ostream* os) { *os << t.name; }
};

class TerminalTypeTest : public testing::TestWithParam<TerminalType> {};

// A terminal that says it cannot place the cursor is refused before anything is drawn; any
// other, and one that says nothing, is taken to place it as every terminal in use does.
TEST_P(TerminalTypeTest, OnlyATerminalThatCannotPlaceTheCursorIsRefused) {
    const TerminalType& type = GetParam();
    StarSession star({.env = type.env, .envRemoved = type.envRemoved});
    if (!type.refused) {
        ASSERT_TRUE(star.WaitForStart()) << star.ScreenText();
        EndWithEsc(star);
        return;
    }
    const int status = star.WaitForExit();
    EXPECT_TRUE(ExitedWith(status, 2)) << status;
    // Standard error is the terminal too: one line there, and nothing else.
    const std::string& output = star.Output();
    EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << output;
    EXPECT_TRUE(output.starts_with("star: ") && output.ends_with("\r\n")) << output;
    EXPECT_EQ(output.find('\x1b'), std::string::npos) << "a sequence was written: " << output;
    EXPECT_NE(output.find("TERM=dumb"), std::string::npos) << output;
    EXPECT_TRUE(SameSettings(star.Settings(), star.SettingsBefore()));
}

INSTANTIATE_TEST_SUITE_P(Terms, TerminalTypeTest,
                         testing::Values(TerminalType{"Dumb", {{"TERM", "dumb"}}, {}, true},
                                         TerminalType{"Unset", {}, {"TERM"}, false},
                                         TerminalType{"Vt100", {{"TERM", "vt100"}}, {}, false}),
                         [](const testing::TestParamInfo<TerminalType>& param) {
                             return param.param.name;
                         });

struct Redirect {
    const char* name;
    bool inputIsTerminal;
    bool outputIsTerminal;
    int inputAccess = O_RDWR;  // how the terminal is opened for each, where it is one
    int outputAccess = O_RDWR;
    friend void PrintTo(const Redirect& r, std::ostream* os) { *os << r.name; }
};

class NotATerminalTest : public testing::TestWithParam<Redirect> {};

// Reads until end of file or an error. On a pipe, end of file comes only when no process holds the
// write end, so the caller must close its own copy first.
std::string ReadAll(int fd) {
    std::string text;
    char buffer[256];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) {
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
}

TEST_P(NotATerminalTest, SaysSoInOneLineAndChangesNothing) {
    const Redirect& r = GetParam();
    int master = -1;
    int slave = -1;
    termios settings = UserSettings();
    ASSERT_EQ(openpty(&master, &slave, nullptr, &settings, nullptr), 0);
    int output[2];
    int errors[2];
    ASSERT_EQ(pipe(output), 0);
    ASSERT_EQ(pipe(errors), 0);
    const int devNull = open("/dev/null", O_RDONLY);
    const std::string terminal = TerminalPath(slave);
    // O_NOCTTY keeps the open from making this terminal the test process's controlling terminal.
    const int input = open(terminal.c_str(), r.inputAccess | O_NOCTTY);
    const int terminalOutput = open(terminal.c_str(), r.outputAccess | O_NOCTTY);
    // Built before the fork, which leaves the child only dup2, execl and _exit to call.
    const std::string binary = StarBinary();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(r.inputIsTerminal ? input : devNull, STDIN_FILENO);
        dup2(r.outputIsTerminal ? terminalOutput : output[1], STDOUT_FILENO);
        dup2(errors[1], STDERR_FILENO);
        execl(binary.c_str(), binary.c_str(), nullptr);
        // Reached only if execl fails; 127 cannot be mistaken for the expected 2.
        _exit(127);
    }
    // The parent's write ends must go before ReadAll, or it would wait forever for an end of file.
    // The slave stays open so its settings can be read after the child has ended.
    for (int fd : {output[1], errors[1], devNull, input, terminalOutput}) {
        close(fd);
    }
    const std::string written = ReadAll(output[0]);
    const std::string message = ReadAll(errors[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    termios after{};
    tcgetattr(slave, &after);
    for (int fd : {output[0], errors[0], master, slave}) {
        close(fd);
    }

    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << status;
    EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
    EXPECT_NE(message.find("must be a terminal"), std::string::npos) << message;
    // Tells something where standard output is the pipe; where it is the terminal, the pipe stays
    // empty anyway.
    EXPECT_EQ(written, "");
    EXPECT_TRUE(SameSettings(after, settings));
}

// In the last two cases both descriptors are terminals, so isatty alone would accept them; the
// access mode has to be noticed as well.
INSTANTIATE_TEST_SUITE_P(
    Redirected, NotATerminalTest,
    testing::Values(Redirect{"Neither", false, false}, Redirect{"OnlyInput", true, false},
                    Redirect{"OnlyOutput", false, true},
                    // A terminal that cannot be read, or written.
                    Redirect{"InputOpenOnlyForWriting", true, true, O_WRONLY},
                    Redirect{"OutputOpenOnlyForReading", true, true, O_RDWR, O_RDONLY}),
    [](const testing::TestParamInfo<Redirect>& param) { return param.param.name; });

}  // namespace
