// The keyboard protocol, with the terminal's side modelled (support/protocol_terminal.h): star
// asks, turns it on where the terminal speaks it, so that Esc is decided at once, and turns it
// off on every way out; the answers are never keys, nor left for anyone else to read.
#include <signal.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <thread>

#include "scratch_files.h"
#include "star_checks.h"
#include "star_session.h"

namespace {

using namespace std::chrono_literals;
using Kind = ProtocolTerminal::Kind;

// How late a slow link brings the answers: within the second star gives them, and later
// than the run below takes to reach its pause.
constexpr auto kLateAnswers = 700ms;

// Nothing of the terminal's answers shows, as text or as the shell's echo of them.
void ExpectNoAnswerShown(const StarSession& star) {
    const std::string screen = star.ScreenText();
    EXPECT_EQ(screen.find("[?"), std::string::npos) << screen;
    EXPECT_EQ(screen.find('^'), std::string::npos) << screen;
}

TEST(StarKeyboardProtocol, ATerminalWithoutItIsNeverPushedAnything) {
    StarSession star;  // answers as libvterm does: the device attributes alone
    StartRun(star);
    // The answer read, and a tick after it: where star took it for the protocol's, the flag
    // would have been pushed by then.
    ASSERT_TRUE(star.WaitFor([&] {
        return !star.AnswerTimes().empty() && star.AnswersDue() == 0 && star.UnreadInput() == 0;
    }));
    const int drawn = StarsDrawn(star);
    ASSERT_TRUE(star.WaitFor([&] { return StarsDrawn(star) >= drawn + 2; })) << "no tick";
    EndWithEsc(star);
    EXPECT_EQ(star.Terminal().Pushes(), 0);
}

TEST(StarKeyboardProtocol, ATerminalThatAnswersNothingStillRunsAndEnds) {
    StarSession star({.answers = Kind::Silent});
    StartRun(star);
    star.Type(kRight);
    ASSERT_TRUE(star.WaitForStarAt(42, 12)) << star.ScreenText();
    EndWithEsc(star);
    EXPECT_TRUE(SameSettings(star.Settings(), star.SettingsBefore()));
}

// Typed together, a bare ESC and x would be Alt+x; "CSI 27 u" is Esc whatever follows.
TEST(StarKeyboardProtocol, EscAndALetterInOneWriteAreEscThenTheLetter) {
    StarSession star({.answers = Kind::Protocol});
    StartRun(star);
    star.Type(star.Terminal().Esc() + "x");
    ASSERT_TRUE(star.WaitFor([&] { return PausePromptShown(star); })) << star.ScreenText();
    EXPECT_TRUE(star.StarAtStart()) << star.ScreenText();
    // The x answers the pause.
    EXPECT_TRUE(ExitedWith(star.WaitForExit(), 0));
    EXPECT_EQ(star.Terminal().Depth(), 0u);
}

TEST(StarKeyboardProtocol, TheKeypadsArrowsSteer) {
    StarSession star({.answers = Kind::Protocol});
    StartRun(star);
    star.Type("\x1b[57420u");  // the keypad's down arrow
    ASSERT_TRUE(star.WaitForStarAt(40, 14)) << star.ScreenText();
    star.Type("\x1b[57418u");  // and its right arrow: turned, in whichever row it had reached
    ASSERT_TRUE(star.WaitFor([&] { return star.FindStar().first >= 42; })) << star.ScreenText();
    EndWithEsc(star);
}

// A slow link: the first star and the steering wait for nothing; the protocol comes on once
// the answer does, and Esc is "CSI 27 u" from then on. Both are seen before the answer is
// written, a tick or two into a run that the answer comes to after six: a machine that held
// the test back that long tells nothing, and gets another try; a star that waited for the
// answer fails every one.
TEST(StarKeyboardProtocol, AnswersThatComeLateHoldNothingUp) {
    const bool beforeTheAnswer = UntilTimingHeld(3, [&] {
        StarSession star({.answers = Kind::Protocol, .answerDelay = 1500ms});
        if (!Started(star)) {
            return true;
        }
        star.Type(kDown);
        if (!star.WaitForStarAt(40, 13)) {
            ADD_FAILURE() << "not steered\n" << star.ScreenText();
            return true;
        }
        if (!star.AnswerTimes().empty()) {
            return false;
        }
        EXPECT_EQ(star.Terminal().Depth(), 0u);
        EXPECT_TRUE(star.WaitForDepth(1)) << "not pushed once the answer came";
        ToThePause(star);
        star.Type("k");
        EXPECT_TRUE(ExitedWith(star.WaitForExit(), 0));
        ExpectNoAnswerShown(star);
        return true;
    });
    EXPECT_TRUE(beforeTheAnswer) << "the first star or the step came after the answer";
}

class LateAnswersTest : public testing::TestWithParam<Kind> {};

// Answers that come while the pause waits are no key for it.
TEST_P(LateAnswersTest, NeverAnswerThePause) {
    StarSession star({.answers = GetParam(), .answerDelay = kLateAnswers});
    ASSERT_TRUE(star.WaitForStart()) << star.ScreenText();
    star.Type(kEsc);
    ASSERT_TRUE(star.WaitFor([&] { return PausePromptShown(star); })) << star.ScreenText();
    EXPECT_EQ(star.WaitForExit(kLateAnswers + 300ms), -1) << "the pause took an answer";
    star.Type("k");
    EXPECT_TRUE(ExitedWith(star.WaitForExit(), 0));
    EXPECT_EQ(star.Terminal().Depth(), 0u);
    ExpectNoAnswerShown(star);
}

// Answers that come while the pause waits reach neither the pause nor the shell after star,
// which reads only what is typed for it.
TEST_P(LateAnswersTest, NeverReachTheShellAfterStar) {
    StarSession star({.wrapper = {"/bin/sh", "-c", "\"$0\"; read -r line; echo \"after:[$line]\""},
                      .answers = GetParam(),
                      .answerDelay = kLateAnswers});
    ASSERT_TRUE(star.WaitForStart()) << star.ScreenText();
    star.Type(kEsc);
    ASSERT_TRUE(star.WaitFor([&] { return PausePromptShown(star); })) << star.ScreenText();
    // A terminal handles star's output in order: however slow the link, a key typed at the
    // prompt comes after the answers to the question star asked before it.
    ASSERT_TRUE(star.WaitFor([&] { return !star.AnswerTimes().empty() && star.AnswersDue() == 0; }))
        << "the answers never came";
    star.Type("k");
    star.Type("hi\r");
    EXPECT_TRUE(star.WaitFor([&] { return star.RowStartingWith("after:[hi]") >= 0; }))
        << star.ScreenText();
    EXPECT_TRUE(ExitedWith(star.WaitForExit(), 0));
    ExpectNoAnswerShown(star);
}

INSTANTIATE_TEST_SUITE_P(Terminals, LateAnswersTest,
                         testing::Values(Kind::Protocol, Kind::WithoutProtocol),
                         testing::PrintToStringParamName());

struct Interpreted {
    const char* name;
    Kind kind;
    std::chrono::milliseconds answerDelay;
    friend void PrintTo(const Interpreted& i, std::ostream* os) { *os << i.name; }
};

class InterpreterTest : public testing::TestWithParam<Interpreted> {};

// The interpreter that COMSPEC names finds the terminal as the user had it: the protocol off,
// the answers not left for it to read, and nothing pushed after it.
TEST_P(InterpreterTest, FindsTheTerminalAsTheUserHadIt) {
    const Interpreted& run = GetParam();
    const ScratchDirectory directory;
    const std::string interpreter =
        directory.Script("interpreter", "#!/bin/sh\nread -r line\necho \"typed:[$line]\"\n");
    StarSession star(
        {.env = {{"COMSPEC", interpreter}}, .answers = run.kind, .answerDelay = run.answerDelay});
    if (run.answerDelay == 0ms) {
        StartRun(star);
    }
    ASSERT_TRUE(star.WaitForStart()) << star.ScreenText();
    star.Type(star.Terminal().Esc());
    ASSERT_TRUE(star.WaitFor([&] { return star.Settings().c_lflag & ECHO; }))
        << "the interpreter never ran";
    // Written before the settings changed back, the pop may still be on its way.
    EXPECT_TRUE(star.WaitForDepth(0));
    star.Type("hello\r");
    EXPECT_TRUE(star.WaitFor([&] { return star.RowStartingWith("typed:[hello]") >= 0; }))
        << star.ScreenText();
    EXPECT_TRUE(ExitedWith(star.WaitForExit(), 0));
    EXPECT_EQ(star.Terminal().Depth(), 0u);
    EXPECT_EQ(star.Terminal().Pushes(), star.Terminal().Pops());
    EXPECT_LE(star.Terminal().Pushes(), 1);
    ExpectNoAnswerShown(star);
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, InterpreterTest,
    testing::Values(Interpreted{"Protocol", Kind::Protocol, 0ms},
                    Interpreted{"ProtocolAnsweringLate", Kind::Protocol, kLateAnswers},
                    Interpreted{"WithoutProtocolAnsweringLate", Kind::WithoutProtocol,
                                kLateAnswers}),
    [](const testing::TestParamInfo<Interpreted>& param) { return param.param.name; });

class DriverKeysTest : public testing::TestWithParam<Kind> {};

// Ctrl+S and Ctrl+Q hold the output back and let it go, as the driver does with IXON, when
// they come as "CSI 115 ; 5 u" and "CSI 113 ; 5 u" too.
TEST_P(DriverKeysTest, CtrlSHoldsTheOutputAndCtrlQLetsItGo) {
    StarSession star({.answers = GetParam()});
    StartRun(star);
    star.Type(kRight);
    ASSERT_TRUE(star.WaitForStarAt(41, 12)) << star.ScreenText();
    star.Type(star.Terminal().Ctrl('s'));
    // Held once no star has come for three ticks; then quiet for three more.
    ASSERT_TRUE(star.WaitFor([&] { return !star.ReadSome(750ms); }, 10s)) << "the output went on";
    const auto held = star.FindStar();
    star.Pump(750ms);
    EXPECT_EQ(star.FindStar(), held) << "the star went on moving";
    star.Type(star.Terminal().Ctrl('q'));
    EXPECT_TRUE(star.WaitFor([&] { return star.FindStar().first > held.first + 1; }))
        << star.ScreenText();
    EndWithEsc(star);
}

// Without ISIG the driver makes no signal of ^C, and star none of its "CSI 99 ; 5 u": a key.
TEST_P(DriverKeysTest, CtrlCWithoutSignalsFromTheTerminalIsAKey) {
    termios settings = UserSettings();
    settings.c_lflag &= ~static_cast<tcflag_t>(ISIG);
    StarSession star({.settings = settings, .answers = GetParam()});
    StartRun(star);
    star.Type(star.Terminal().Ctrl('c'));
    EXPECT_EQ(star.WaitForExit(600ms), -1) << "ended by Ctrl+C";
    EndWithEsc(star);
    EXPECT_TRUE(SameSettings(star.Settings(), star.SettingsBefore()));
}

INSTANTIATE_TEST_SUITE_P(Terminals, DriverKeysTest,
                         testing::Values(Kind::Protocol, Kind::WithoutProtocol),
                         testing::PrintToStringParamName());

// Keys come from standard input's terminal: one that only shows star's output is not asked.
TEST(StarKeyboardProtocol, AnOutputTerminalOfItsOwnIsNotAsked) {
    StarSession star({.separateOutputTerminal = true, .answers = Kind::Protocol});
    ASSERT_TRUE(star.WaitForStart()) << star.ScreenText();
    EndWithEsc(star);
    EXPECT_EQ(star.Output().find("\x1b[?u"), std::string::npos);
    EXPECT_EQ(star.Terminal().Pushes(), 0);
}

}  // namespace
