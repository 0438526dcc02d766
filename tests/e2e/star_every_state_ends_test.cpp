// star in each of its states, met by the signals and events that can come to it there: each
// must be followed by the end by that very signal, a stop with the terminal given back, or a
// run that goes on with the terminal taken back; and whatever came, the terminal is left with
// the user's settings and the keyboard protocol's flags popped as often as pushed.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "job_control_shell.h"
#include "process_view.h"
#include "same_terminal_elsewhere.h"
#include "scratch_files.h"
#include "star_checks.h"
#include "star_session.h"

namespace {

using namespace std::chrono_literals;
using Kind = ProtocolTerminal::Kind;

// For an end that must come: far longer than any wait of star's own, far shorter than forever.
constexpr auto kDeadline = 15s;

// A pseudo-terminal beside star's own, that nobody's session is controlled by.
class OtherTerminal {
public:
    OtherTerminal() : master_(posix_openpt(O_RDWR | O_NOCTTY)) {
        std::array<char, 64> name{};
        if (master_ >= 0 && grantpt(master_) == 0 && unlockpt(master_) == 0 &&
            ptsname_r(master_, name.data(), name.size()) == 0) {
            path_ = name.data();
            slave_ = open(path_.c_str(), O_RDWR | O_NOCTTY);
        }
    }
    ~OtherTerminal() {
        if (slave_ >= 0) {
            tcflow(slave_, TCOON);  // NOLINT(concurrency-mt-unsafe): the test's only thread
            close(slave_);
        }
        if (master_ >= 0) {
            close(master_);
        }
    }
    OtherTerminal(const OtherTerminal&) = delete;
    OtherTerminal& operator=(const OtherTerminal&) = delete;
    const std::string& Path() const { return path_; }
    int Slave() const { return slave_; }

private:
    int master_;
    int slave_ = -1;
    std::string path_;
};

// One row's star and what its state needed beside it.
struct Case {
    ScratchDirectory directory;
    std::unique_ptr<StarSession> session;
    pid_t star = -1;
    // A job of bash's: bash reaps it and reports how it ended, and runs what the test writes
    // into `next`, batch by batch.
    bool job = false;
    bool terminalGone = false;  // hung up: nothing more to read from it or set on it
    std::unique_ptr<SameTerminalElsewhere> elsewhere;
    std::unique_ptr<OtherTerminal> other;
    std::vector<pid_t> strays;  // started for the row, ended with it whatever came

    Case() = default;
    Case(const Case&) = delete;
    Case& operator=(const Case&) = delete;
    ~Case() {
        // Nothing of the row left stopped or running for the next; but only what is still the
        // row's, in the session started for it: a process that has ended may have left its
        // number to another program since, another test's star among them.
        const pid_t ours = session != nullptr ? session->Pid() : -1;
        strays.push_back(star);
        for (const pid_t pid : strays) {
            if (pid > 0 && ours > 0 && getsid(pid) == ours) {
                kill(pid, SIGKILL);
            }
        }
    }

    StarSession& S() { return *session; }
    void Signal(int number) const { kill(star, number); }
    bool Protocol() const { return session->Terminal().GetKind() == Kind::Protocol; }

    // Hands the job's shell its next commands, once it has taken the last.
    void Tell(const std::string& commands) {
        const std::string next = directory / "next";
        EXPECT_TRUE(S().WaitFor([&] { return !std::filesystem::exists(next); }, kDeadline))
            << "the shell never took: " << FileText(next);
        std::ofstream(next + ".new") << commands << "\n";
        std::filesystem::rename(next + ".new", next);
    }
};

using Step = std::function<void(Case&)>;

// star as its terminal's own program: its process group orphaned, as under `xterm -e star`.
void Alone(Case& run, const SessionOptions& options) {
    run.session = std::make_unique<StarSession>(options);
    run.star = run.session->Pid();
}

void Steering(Case& run, Kind kind) {
    Alone(run, {.answers = kind});
    ASSERT_NO_FATAL_FAILURE(StartRun(run.S()));
    ASSERT_TRUE(run.S().WaitFor([&] { return InKeyMode(run.S()); })) << "never in key mode";
}

Step SteeringOver(Kind kind) {
    return [kind](Case& run) { Steering(run, kind); };
}

bool Asked(const StarSession& star) { return star.Output().find("\x1b[?u") != std::string::npos; }

// Asked, the answers still due: they come three seconds late.
void Starting(Case& run) {
    Alone(run, {.answers = Kind::Protocol, .answerDelay = 3s});
    ASSERT_TRUE(run.S().WaitFor([&] { return Asked(run.S()); })) << "never asked";
}

// A terminal that answers nothing until its output is stopped, then the answers come: the push
// that they call for cannot be written.
void StartingAnswersHeldThenOutputStopped(Case& run) {
    Alone(run, {.answers = Kind::Protocol, .answerPieces = {{std::chrono::hours(1), ""}}});
    StarSession& star = run.S();
    ASSERT_TRUE(star.WaitFor([&] { return Asked(star); })) << "never asked";
    run.elsewhere = std::make_unique<SameTerminalElsewhere>(run.star);
    ASSERT_GE(run.elsewhere->Fd(), 0) << "cannot open star's terminal";
    ASSERT_EQ(tcflow(run.elsewhere->Fd(), TCOOFF), 0);  // NOLINT(concurrency-mt-unsafe)
    star.Type("\x1b[?0u\x1b[?62;22c");
    star.Pump(600ms);  // time for star to take the answers and try its push
}

void SteeringWithHangUpIgnored(Case& run) {
    Alone(run,
          {.wrapper = {"/bin/sh", "-c", "trap '' HUP; exec \"$0\""}, .answers = Kind::Protocol});
    ASSERT_NO_FATAL_FAILURE(StartRun(run.S()));
}

// Standard error on another terminal, whose output is stopped: star's last line cannot go.
void SteeringWithHangUpIgnoredAndErrorsStopped(Case& run) {
    run.other = std::make_unique<OtherTerminal>();
    ASSERT_GE(run.other->Slave(), 0) << "no other pseudo-terminal";
    Alone(run, {.wrapper = {"/bin/sh", "-c", "trap '' HUP; exec \"$0\" 2>" + run.other->Path()},
                .answers = Kind::Protocol});
    ASSERT_NO_FATAL_FAILURE(StartRun(run.S()));
    ASSERT_EQ(tcflow(run.other->Slave(), TCOOFF), 0);  // NOLINT(concurrency-mt-unsafe)
}

void EscDecided(Case& run) {
    ASSERT_NO_FATAL_FAILURE(Steering(run, Kind::Protocol));
    run.S().Type(run.S().Terminal().Esc());
}

void AtThePause(Case& run) {
    ASSERT_NO_FATAL_FAILURE(Steering(run, Kind::Protocol));
    ToThePause(run.S());
}

// The terminal lent to the program COMSPEC names, star's child, which waits for a line.
void LentToAnInterpreter(Case& run) {
    const std::string interpreter =
        run.directory.Script("interpreter", "#!/bin/sh\nread -r line\necho \"typed:[$line]\"\n");
    Alone(run, {.env = {{"COMSPEC", interpreter}}, .answers = Kind::Protocol});
    StarSession& star = run.S();
    ASSERT_NO_FATAL_FAILURE(StartRun(star));
    star.Type(star.Terminal().Esc());
    ASSERT_TRUE(star.WaitFor([&] { return ChildrenOf(run.star).size() == 1; })) << "no interpreter";
    run.strays = ChildrenOf(run.star);
    ASSERT_TRUE(star.WaitFor([&] { return (star.Settings().c_lflag & ECHO) != 0; }))
        << "the interpreter never had the user's settings";
    ASSERT_TRUE(star.WaitForDepth(0)) << "lent with the flag pushed";
}

// Ctrl+S in the protocol's form: star holds its own output.
void OutputSuspended(Case& run) {
    ASSERT_NO_FATAL_FAILURE(Steering(run, Kind::Protocol));
    StarSession& star = run.S();
    star.Type(kRight);
    ASSERT_TRUE(star.WaitFor([&] { return star.FindStar().first > 40; })) << star.ScreenText();
    star.Type(star.Terminal().Ctrl('s'));
    ASSERT_TRUE(star.WaitFor([&] { return !star.ReadSome(600ms); }, 5s)) << "the output went on";
}

// The terminal takes no output, stopped from another description of it.
void OutputStopped(Case& run) {
    ASSERT_NO_FATAL_FAILURE(Steering(run, Kind::WithoutProtocol));
    run.elsewhere = std::make_unique<SameTerminalElsewhere>(run.star);
    ASSERT_GE(run.elsewhere->Fd(), 0) << "cannot open star's terminal";
    ASSERT_EQ(tcflow(run.elsewhere->Fd(), TCOOFF), 0);  // NOLINT(concurrency-mt-unsafe)
}

// Stopped by SIGSTOP in the foreground, and the terminal mended meanwhile (`stty sane` from
// elsewhere): star must take its key mode back, not find it kept.
void StoppedAloneAndTheSettingsMended(Case& run) {
    ASSERT_NO_FATAL_FAILURE(Steering(run, Kind::Protocol));
    run.Signal(SIGSTOP);
    ASSERT_TRUE(run.S().WaitFor([&] { return StateOf(run.star) == 'T'; })) << "did not stop";
    run.elsewhere = std::make_unique<SameTerminalElsewhere>(run.star);
    ASSERT_GE(run.elsewhere->Fd(), 0) << "cannot open star's terminal";
    ASSERT_EQ(tcsetattr(run.elsewhere->Fd(), TCSANOW, &run.S().SettingsBefore()), 0);
}

// Under a shell that then reads a line and shows it, with star's status.
void StoppedJustAfterEsc(Case& run) {
    Alone(run, {.wrapper = {"/bin/sh", "-c",
                            "\"$0\"; s=$?; IFS= read -r line; printf 'got[%s] after %s\\n' "
                            "\"$line\" \"$s\""},
                .answers = Kind::Protocol});
    StarSession& star = run.S();
    ASSERT_NO_FATAL_FAILURE(StartRun(star));
    run.star = ProgramStartedBy(star);
    ASSERT_GT(run.star, 0);
    run.Signal(SIGSTOP);
    ASSERT_TRUE(star.WaitFor([&] { return StateOf(run.star) == 'T'; })) << "did not stop";
    star.Type(star.Terminal().Esc());
    std::this_thread::sleep_for(30ms);
    star.Type("xecho hi\r");
}

// star refused at the start: standard error into a file, to count its lines.
Step RefusedWhere(const char* command) {
    return [command](Case& run) {
        std::string script = command;
        if (const auto at = script.find("OTHER"); at != std::string::npos) {
            run.other = std::make_unique<OtherTerminal>();
            ASSERT_GE(run.other->Slave(), 0) << "no other pseudo-terminal";
            script.replace(at, 5, run.other->Path());
        }
        Alone(run, {.wrapper = {"/bin/sh", "-c", script + " 2>" + run.directory / "errors"}});
    };
}

// star as a job of a bash with job control, in the foreground; then the shell runs what the
// test hands it.
void AsJob(Case& run, bool interactive, bool background, Kind kind) {
    const std::string next = run.directory / "next";
    const std::string now = run.directory / "now";
    const std::string pidFile = run.directory / "pid";
    const std::string start = background ? "\"$0\" & echo $! >" + pidFile : "\"$0\"";
    run.session = std::make_unique<StarSession>(SessionOptions{
        .wrapper = JobControlShell(interactive, start + "; s=$?; while :; do until [ -e " + next +
                                                    " ]; do sleep 0.02; done; mv -f " + next + " " +
                                                    now + "; . " + now + "; done"),
        .answers = kind});
    run.job = true;
    StarSession& shell = run.S();
    if (background) {
        ASSERT_TRUE(shell.WaitFor([&] { return PidInFile(pidFile) > 0; })) << "no job";
        run.star = PidInFile(pidFile);
        return;
    }
    run.star = ProgramStartedBy(shell);
    ASSERT_GT(run.star, 0) << "no star";
    ASSERT_NO_FATAL_FAILURE(StartRun(shell));
    ASSERT_TRUE(shell.WaitFor([&] { return InKeyMode(shell); })) << "never in key mode";
}

Step Job(bool interactive, Kind kind) {
    return [=](Case& run) { AsJob(run, interactive, false, kind); };
}

void StoppedByCtrlZ(Case& run) {
    ASSERT_NO_FATAL_FAILURE(AsJob(run, true, false, Kind::Protocol));
    run.S().Type(run.S().Terminal().Ctrl('z'));
    ASSERT_TRUE(run.S().WaitFor([&] { return StateOf(run.star) == 'T'; })) << "did not stop";
}

// Stopped by SIGSTOP, which star cannot catch, with the terminal still in its key mode: the
// shell takes the terminal, and star is in the background from then on.
Step StoppedBySigstop(bool interactive) {
    return [=](Case& run) {
        ASSERT_NO_FATAL_FAILURE(AsJob(run, interactive, false, Kind::Protocol));
        run.Signal(SIGSTOP);
        ASSERT_TRUE(run.S().WaitFor([&] { return StateOf(run.star) == 'T'; })) << "did not stop";
    };
}

// Started with `&`: stopped by its terminal as soon as it would change it.
void InTheBackground(Case& run) {
    ASSERT_NO_FATAL_FAILURE(AsJob(run, true, true, Kind::Protocol));
    ASSERT_TRUE(run.S().WaitFor([&] { return StateOf(run.star) == 'T'; })) << "did not stop";
}

// Under timeout, which puts star in a process group of its own: in the background.
void UnderTimeout(Case& run) {
    run.session = std::make_unique<StarSession>(SessionOptions{
        .wrapper = {"/bin/bash", "--norc", "--noprofile", "-c", "timeout 2 \"$0\"; echo \"rc=$?\""},
        .answers = Kind::Protocol});
    const pid_t timeout = ProgramStartedBy(run.S());
    ASSERT_GT(timeout, 0);
    run.strays = {timeout};
    ASSERT_TRUE(run.S().WaitFor([&] { return ChildrenOf(timeout).size() == 1; })) << "no star";
    run.star = ChildrenOf(timeout)[0];
}

// Stops and continues as fast as they can be sent, that leave star stopped in the end; then,
// after a while, the shell's `fg`. A few rounds, since a fault that loses the race shows only
// now and then.
void Burst(Case& run) {
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 4; ++i) {
            run.Signal(SIGTTOU);
            run.Signal(SIGTTIN);
            run.Signal(SIGCONT);
        }
        run.Signal(SIGTTOU);
        run.Signal(SIGTTIN);
        run.S().Pump(600ms);
        run.Tell("fg >/dev/null; s=$?");
        run.S().Pump(1s);
        if (round < 2) {
            EXPECT_NE(StateOf(run.star), 'T') << "left stopped after fg, round " << round + 1;
            ASSERT_TRUE(run.S().WaitFor([&] { return InKeyMode(run.S()); }, 5s))
                << "not in key mode after fg, round " << round + 1;
            EXPECT_TRUE(run.S().WaitForDepth(1, 5s)) << "round " << round + 1;
        }
    }
}

enum class Outcome {
    EndedBy,     // by the row's signal
    ExitedWith,  // the row's status, the terminal gone
    // Ended by the hang-up: by SIGHUP, or, where the reader saw the terminal go before the
    // signal came, with status 1.
    HungUp,
    StoppedThenFg,     // stopped with the terminal given back; `fg` then takes it again
    GoesOn,            // the terminal taken back: key mode, the flag pushed once, an arrow steers
    PauseTakesOneKey,  // the pause takes one key, the shell after star the rest of the line
    Refused,           // one line on standard error, the row's status, nothing drawn
    ShellSays,         // the shell shows the row's text
};

// What the host running the row must do as Linux does.
enum class Needs {
    Nothing,
    // star stopped from the background, writing to a terminal that takes no output, or waiting
    // for the interpreter it runs: ThreadSanitizer holds a signal's handler back until the call
    // it came in returns.
    SignalsInBlockedCalls,
};

struct Row {
    const char* name;
    Step state;
    Step event;
    Outcome outcome;
    int number = 0;  // the signal, or the exit status
    const char* text = "";
    Needs needs = Needs::Nothing;
    friend void PrintTo(const Row& r, std::ostream* os) { *os << r.name; }
};

Step Send(int number) {
    return [number](Case& run) { run.Signal(number); };
}
Step SendThenContinue(int number) {
    return [number](Case& run) {
        run.Signal(number);
        run.Signal(SIGCONT);
    };
}
Step Type(const std::string& bytes) {
    return [bytes](Case& run) { run.S().Type(bytes); };
}
Step TypeCtrl(char letter) {
    return [letter](Case& run) { run.S().Type(run.S().Terminal().Ctrl(letter)); };
}
Step Tell(const std::string& commands) {
    return [commands](Case& run) { run.Tell(commands); };
}
void HangUp(Case& run) {
    run.S().HangUp();
    run.terminalGone = true;
}
void Nothing(Case& /*run*/) {}

// Steered down, or up in the lower half: the star moves two cells from where it is.
bool Steers(StarSession& star) {
    const std::pair<int, int> at = star.FindStar();
    const bool down = at.second < 12;
    star.Type(down ? kDown : "\x1b[A");
    return star.WaitForStarAt(at.first, at.second + (down ? 2 : -2), 5s);
}

// The run's end at the pause, and star's status 0 (the job's, as bash reports it).
void EndsAtThePause(Case& run) {
    StarSession& star = run.S();
    if (!run.job) {
        EXPECT_EQ(EndAtThePause(star), "") << RunState(star);
        return;
    }
    star.Type(star.Terminal().Esc());
    ASSERT_TRUE(star.WaitFor([&] { return PausePromptShown(star); }, 5s)) << star.ScreenText();
    star.Type("k");
    run.Tell("echo \"[star $s]\"; exit 0");
    EXPECT_TRUE(star.WaitFor([&] { return ScreenShows(star, "[star 0]"); }, kDeadline))
        << star.ScreenText();
    EXPECT_TRUE(ExitedWith(star.WaitForExit(kDeadline), 0)) << "the shell did not end";
}

void ExpectGoesOn(Case& run) {
    StarSession& star = run.S();
    EXPECT_TRUE(star.WaitFor([&] { return !star.StarsDrawn().empty(); }, 5s)) << "no star";
    EXPECT_TRUE(star.WaitFor([&] { return InKeyMode(star); }, 5s)) << "not in key mode";
    const std::size_t depth = run.Protocol() ? 1 : 0;
    EXPECT_TRUE(star.WaitForDepth(depth, 5s)) << "the flag not pushed again";
    EXPECT_NE(StateOf(run.star), 'T') << "stopped";
    EXPECT_TRUE(Steers(star)) << "an arrow does not steer\n" << star.ScreenText();
    EXPECT_EQ(star.Terminal().Depth(), depth) << "pushed more than once";
    EndsAtThePause(run);
}

void ExpectEndedBy(Case& run, int number) {
    StarSession& star = run.S();
    if (!run.job) {
        const int status = star.WaitForExit(kDeadline);
        EXPECT_TRUE(EndedBySignal(status, number))
            << StatusText(status) << ", not ended by signal " << number << " ("
            << sigdescr_np(number) << "); the last it wrote: \"" << star.OutputTail() << "\"";
        return;
    }
    const bool gone =
        star.WaitFor([&] { return StateOf(run.star) == 0 || StateOf(run.star) == 'Z'; }, kDeadline);
    EXPECT_TRUE(gone) << "star still there, in state " << StateOf(run.star);
    // bash reports a job that a signal ended by the signal's name.
    EXPECT_TRUE(star.WaitFor([&] { return ScreenShows(star, sigdescr_np(number)); }, 5s))
        << "bash reports no end by " << sigdescr_np(number) << "\n"
        << star.ScreenText();
    run.Tell("exit 0");
    star.WaitForExit(5s);
}

void ExpectStoppedThenFg(Case& run) {
    StarSession& star = run.S();
    ASSERT_TRUE(star.WaitFor([&] { return StateOf(run.star) == 'T'; }, kDeadline))
        << "did not stop: " << StateOf(run.star);
    EXPECT_TRUE(SameSettings(star.Settings(), star.SettingsBefore()))
        << "stopped in star's settings: " << (InKeyMode(star) ? "key mode" : "not as they were");
    EXPECT_TRUE(star.WaitForDepth(0, 5s)) << "stopped with the flag pushed";
    run.Tell("fg >/dev/null; s=$?");
    ExpectGoesOn(run);
}

void ExpectRefused(Case& run, int code) {
    StarSession& star = run.S();
    const int status = star.WaitForExit(kDeadline);
    EXPECT_TRUE(ExitedWith(status, code)) << StatusText(status) << "\n" << star.ScreenText();
    const std::string message = FileText(run.directory / "errors");
    EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
    EXPECT_NE(message.find("controlling terminal"), std::string::npos) << message;
    EXPECT_EQ(star.ScreenText().find('*'), std::string::npos) << "drawn\n" << star.ScreenText();
}

class MetBySignalOrEventTest : public testing::TestWithParam<Row> {
private:
    const NoCoreFiles noCoreFiles_;
};

TEST_P(MetBySignalOrEventTest, EndsOrGoesOnWithTheTerminalAsTheUsersAfterAll) {
    const Row& row = GetParam();
#if defined(__SANITIZE_THREAD__)
    if (row.needs == Needs::SignalsInBlockedCalls) {
        GTEST_SKIP() << "ThreadSanitizer holds a signal's handler back until the call it came in "
                        "returns, and a call that stops star from the background, or a write to "
                        "a terminal that takes no output, never does";
    }
#endif
    Case run;
    ASSERT_NO_FATAL_FAILURE(row.state(run));
    row.event(run);
    StarSession& star = run.S();
    switch (row.outcome) {
        case Outcome::EndedBy:
            ExpectEndedBy(run, row.number);
            break;
        case Outcome::ExitedWith: {
            const int status = star.WaitForExit(kDeadline);
            EXPECT_TRUE(ExitedWith(status, row.number)) << StatusText(status);
            break;
        }
        case Outcome::HungUp: {
            const int status = star.WaitForExit(kDeadline);
            EXPECT_TRUE(EndedBySignal(status, SIGHUP) || ExitedWith(status, 1))
                << StatusText(status);
            break;
        }
        case Outcome::StoppedThenFg:
            ExpectStoppedThenFg(run);
            break;
        case Outcome::GoesOn:
            ExpectGoesOn(run);
            break;
        case Outcome::PauseTakesOneKey:
            EXPECT_TRUE(
                star.WaitFor([&] { return ScreenShows(star, "got[echo hi] after 0"); }, kDeadline))
                << "the shell did not get the line after the pause's key\n"
                << star.ScreenText();
            EXPECT_TRUE(ExitedWith(star.WaitForExit(kDeadline), 0)) << RunState(star);
            break;
        case Outcome::Refused:
            ExpectRefused(run, row.number);
            break;
        case Outcome::ShellSays:
            EXPECT_TRUE(star.WaitFor([&] { return ScreenShows(star, row.text); }, kDeadline))
                << "no \"" << row.text << "\" from the shell; star "
                << (StateOf(run.star) == 0 ? std::string("gone")
                                           : std::string("in state ") + StateOf(run.star))
                << "\n"
                << star.ScreenText();
            break;
    }
    run.elsewhere.reset();  // the terminal's output going again, for what star wrote last
    if (!run.terminalGone) {
        EXPECT_TRUE(SameSettings(star.Settings(), star.SettingsBefore()))
            << "not the user's settings: " << (InKeyMode(star) ? "key mode" : "other");
        EXPECT_TRUE(star.WaitForDepth(0, 5s)) << "left pushed";
        EXPECT_EQ(star.Terminal().Pushes(), star.Terminal().Pops());
    }
}

// Away from the first real-time signals, which glibc and musl keep for themselves, and from
// the last, which qemu keeps for its own.
const int kRealTime = SIGRTMIN + 3;  // NOLINT(cert-err58-cpp): a libc call, which cannot throw

constexpr Kind kProtocol = Kind::Protocol;
constexpr Kind kWithout = Kind::WithoutProtocol;
constexpr Needs kBlocked = Needs::SignalsInBlockedCalls;

INSTANTIATE_TEST_SUITE_P(
    EveryState, MetBySignalOrEventTest,
    testing::Values(
        // Starting: asked, the answers still due.
        Row{"StartingTerm", Starting, Send(SIGTERM), Outcome::EndedBy, SIGTERM},
        Row{"StartingCtrlCByte", Starting, Type("\x03"), Outcome::EndedBy, SIGINT},
        Row{"StartingAnswersWhileOutputStoppedTerm", StartingAnswersHeldThenOutputStopped,
            Send(SIGTERM), Outcome::EndedBy, SIGTERM, "", kBlocked},
        // Refused at the start: no terminal of its session's to take.
        Row{"NoControllingTerminal", RefusedWhere("exec setsid -w \"$0\""), Nothing,
            Outcome::Refused, 2},
        Row{"StandardInputAnotherTerminal", RefusedWhere("exec \"$0\" <OTHER"), Nothing,
            Outcome::Refused, 2},
        // Steering in the foreground, as its terminal's own program.
        Row{"SteeringTerm", SteeringOver(kProtocol), Send(SIGTERM), Outcome::EndedBy, SIGTERM},
        Row{"SteeringInt", SteeringOver(kProtocol), Send(SIGINT), Outcome::EndedBy, SIGINT},
        Row{"SteeringHup", SteeringOver(kProtocol), Send(SIGHUP), Outcome::EndedBy, SIGHUP},
        Row{"SteeringQuit", SteeringOver(kProtocol), Send(SIGQUIT), Outcome::EndedBy, SIGQUIT},
        Row{"SteeringUsr1", SteeringOver(kProtocol), Send(SIGUSR1), Outcome::EndedBy, SIGUSR1},
        Row{"SteeringRealTime", SteeringOver(kProtocol), Send(kRealTime), Outcome::EndedBy,
            kRealTime},
        Row{"SteeringCtrlCByte", SteeringOver(kWithout), Type("\x03"), Outcome::EndedBy, SIGINT},
        Row{"SteeringCtrlCInTheProtocol", SteeringOver(kProtocol), TypeCtrl('c'), Outcome::EndedBy,
            SIGINT},
        Row{"SteeringCont", SteeringOver(kProtocol), Send(SIGCONT), Outcome::GoesOn},
        Row{"SteeringHangUp", SteeringOver(kProtocol), HangUp, Outcome::HungUp},
        Row{"SteeringHangUpWithHupIgnored", SteeringWithHangUpIgnored, HangUp, Outcome::ExitedWith,
            1},
        Row{"SteeringHangUpWithHupIgnoredAndErrorsStopped",
            SteeringWithHangUpIgnoredAndErrorsStopped, HangUp, Outcome::ExitedWith, 1, "",
            kBlocked},
        // Its process group orphaned, no shell could continue it: a stop is no stop.
        Row{"OrphanedTstp", SteeringOver(kProtocol), Send(SIGTSTP), Outcome::GoesOn},
        Row{"OrphanedTtou", SteeringOver(kProtocol), Send(SIGTTOU), Outcome::GoesOn},
        Row{"StoppedAloneCont", StoppedAloneAndTheSettingsMended, Send(SIGCONT), Outcome::GoesOn},
        // From Esc on.
        Row{"EscDecidedTerm", EscDecided, Send(SIGTERM), Outcome::EndedBy, SIGTERM},
        Row{"StoppedAfterEscCont", StoppedJustAfterEsc, Send(SIGCONT), Outcome::PauseTakesOneKey},
        Row{"PauseTerm", AtThePause, Send(SIGTERM), Outcome::EndedBy, SIGTERM},
        Row{"LentToAnInterpreterTerm", LentToAnInterpreter, Send(SIGTERM), Outcome::EndedBy,
            SIGTERM, "", kBlocked},
        // Its output held, or the terminal's.
        Row{"OutputSuspendedTerm", OutputSuspended, Send(SIGTERM), Outcome::EndedBy, SIGTERM},
        Row{"OutputStoppedTerm", OutputStopped, Send(SIGTERM), Outcome::EndedBy, SIGTERM, "",
            kBlocked},
        // A job of a shell's, in the foreground.
        Row{"JobCtrlZInTheProtocol", Job(true, kProtocol), TypeCtrl('z'), Outcome::StoppedThenFg},
        Row{"JobTstp", Job(false, kWithout), Send(SIGTSTP), Outcome::StoppedThenFg},
        Row{"JobTtin", Job(false, kProtocol), Send(SIGTTIN), Outcome::StoppedThenFg},
        Row{"JobStopsAndContinuesInABurst", Job(true, kProtocol), Burst, Outcome::GoesOn, 0, "",
            kBlocked},
        // Stopped: continued in the background.
        Row{"StoppedByCtrlZTermAndCont", StoppedByCtrlZ, SendThenContinue(SIGTERM),
            Outcome::EndedBy, SIGTERM},
        Row{"StoppedBySigstopTermAndCont", StoppedBySigstop(true), SendThenContinue(SIGTERM),
            Outcome::EndedBy, SIGTERM, "", kBlocked},
        Row{"StoppedBySigstopTermAndContUnderAShellThatRestoresNothing", StoppedBySigstop(false),
            SendThenContinue(SIGTERM), Outcome::EndedBy, SIGTERM, "", kBlocked},
        // Sent on in the background by `bg`, then `kill %1`: a SIGTERM and a SIGCONT.
        Row{"StoppedBySigstopBgThenKillJob", StoppedBySigstop(true),
            Tell("bg >/dev/null; sleep 0.3; kill %1"), Outcome::EndedBy, SIGTERM, "", kBlocked},
        Row{"StoppedBySigstopBgThenKillJobUnderAShellThatRestoresNothing", StoppedBySigstop(false),
            Tell("bg >/dev/null; sleep 0.3; kill %1"), Outcome::EndedBy, SIGTERM, "", kBlocked},
        // Started in the background.
        Row{"BackgroundKillJob", InTheBackground, Tell("kill %1"), Outcome::EndedBy, SIGTERM, "",
            kBlocked},
        Row{"BackgroundFg", InTheBackground, Tell("fg >/dev/null; s=$?"), Outcome::GoesOn, 0, "",
            kBlocked},
        Row{"BackgroundUnderTimeout", UnderTimeout, Nothing, Outcome::ShellSays, 0, "rc=124",
            kBlocked}),
    [](const testing::TestParamInfo<Row>& param) { return param.param.name; });

}  // namespace
