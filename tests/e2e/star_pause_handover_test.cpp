// The pause hands the terminal on: it takes one key, and every key typed after it, whenever it
// was typed (before the prompt too), is for the shell after star; a terminal that answers
// nothing holds up no exit; and a terminal that goes while the pause waits ends star as a
// terminal that goes ends it anywhere else.
#include <signal.h>

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <thread>

#include "scratch_files.h"
#include "star_checks.h"
#include "star_session.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Kind = ProtocolTerminal::Kind;

// star under a shell that reads a line after it and shows what it got.
std::vector<std::string> ShellReadingALine() {
    return {"/bin/sh", "-c", "\"$0\"; read -r line; echo \"after:[$line]\""};
}

// The line typed after the pause's key reaches the shell after star, which shows it; star ends
// with code 0.
void ExpectTheShellGotTheLine(StarSession& star) {
    EXPECT_TRUE(star.WaitFor([&] { return star.RowStartingWith("after:[echo hi]") >= 0; }, 10s))
        << "the shell did not get the line\n"
        << star.ScreenText();
    EXPECT_TRUE(ExitedWith(star.WaitForExit(), 0));
}

// A terminal that answers nothing leaves the question unanswered for its whole second: a run
// this short ends within it.
TEST(StarPauseHandover, WhatFollowsThePausesKeyIsTheShellsWhereTheTerminalAnswersNothing) {
    const bool kept = UntilTimingHeld(3, [&] {
        StarSession star({.wrapper = ShellReadingALine(), .answers = Kind::Silent});
        if (!Started(star)) {
            return true;
        }
        star.Type(kEsc);
        if (!star.WaitFor([&] { return PausePromptShown(star); })) {
            ADD_FAILURE() << "no pause\n" << star.ScreenText();
            return true;
        }
        star.Type("xecho hi\r");
        if (Clock::now() - QuestionCame(star) > 800ms) {
            return false;  // the question's second nearly over: a busy machine
        }
        ExpectTheShellGotTheLine(star);
        return true;
    });
    EXPECT_TRUE(kept) << "the machine never ran star short enough";
}

struct TypedAfterEsc {
    const char* name;
    Kind kind;
    std::chrono::milliseconds gap;  // after the Esc; a bare ESC's hold is 50 ms
    friend void PrintTo(const TypedAfterEsc& t, std::ostream* os) { *os << t.name; }
};

class TypedBeforeThePromptTest : public testing::TestWithParam<TypedAfterEsc> {};

// Types Esc, then `keys` after the case's gap, before the prompt shows; false when the machine
// stretched the gap or was so slow that the prompt came first.
bool TypeAfterEsc(StarSession& star, const std::string& keys, std::chrono::milliseconds gap) {
    star.Type(star.Terminal().Esc());
    const Clock::time_point esc = Clock::now();
    std::this_thread::sleep_until(esc + gap);
    star.Type(keys);
    const Clock::time_point typed = Clock::now();
    star.WaitFor([&] { return PausePromptShown(star); }, 3s);
    return typed - esc < gap + 30ms &&
           star.ArrivalOf(star.Output().find(star.Program().pausePrompt)) > typed;
}

TEST_P(TypedBeforeThePromptTest, ThePauseTakesTheFirstKeyAndTheShellTheRest) {
    const TypedAfterEsc& typed = GetParam();
    const bool kept = UntilTimingHeld(3, [&] {
        StarSession star({.wrapper = ShellReadingALine(), .answers = typed.kind});
        StartRun(star);
        if (!TypeAfterEsc(star, "xecho hi\r", typed.gap)) {
            return false;
        }
        ExpectTheShellGotTheLine(star);
        return true;
    });
    EXPECT_TRUE(kept) << "the machine never kept the gap";
}

INSTANTIATE_TEST_SUITE_P(
    Gaps, TypedBeforeThePromptTest,
    testing::Values(TypedAfterEsc{"ProtocolSoonAfter", Kind::Protocol, 30ms},
                    TypedAfterEsc{"ProtocolLater", Kind::Protocol, 200ms},
                    TypedAfterEsc{"WithoutProtocolSoonAfter", Kind::WithoutProtocol, 100ms},
                    TypedAfterEsc{"WithoutProtocolLater", Kind::WithoutProtocol, 200ms}),
    [](const testing::TestParamInfo<TypedAfterEsc>& param) { return param.param.name; });

// Typed before the prompt, Ctrl+C in the protocol's form is the pause's key, and as the driver
// would take it.
TEST(StarPauseHandover, CtrlCTypedBeforeThePromptEndsStarByTheSignal) {
    const bool kept = UntilTimingHeld(3, [&] {
        StarSession star({.answers = Kind::Protocol});
        if (!star.WaitForDepth(1)) {
            ADD_FAILURE() << "not pushed";
            return true;
        }
        const std::string ctrlC = star.Terminal().Ctrl('c');
        if (!TypeAfterEsc(star, ctrlC, 100ms)) {
            return false;
        }
        const int status = star.WaitForExit();
        EXPECT_TRUE(EndedBySignal(status, SIGINT)) << "status " << status;
        EXPECT_TRUE(SameSettings(star.Settings(), star.SettingsBefore()));
        EXPECT_TRUE(star.WaitForDepth(0)) << "left pushed";
        return true;
    });
    EXPECT_TRUE(kept) << "the machine never kept the gap";
}

class HangUpDuringThePauseTest : public testing::TestWithParam<Kind> {};

// With the hang-up signal ignored, only the terminal itself tells that it has gone.
TEST_P(HangUpDuringThePauseTest, EndsStarSayingSo) {
    const ScratchDirectory directory;
    const std::string errors = directory / "errors";
    StarSession star({.wrapper = {"/bin/sh", "-c", "trap '' HUP; exec \"$0\" 2>" + errors},
                      .answers = GetParam()});
    ASSERT_NO_FATAL_FAILURE(StartRun(star));
    ToThePause(star);
    star.HangUp();
    const int status = star.WaitForExit(3s);
    ASSERT_NE(status, -1) << "still running";
    EXPECT_TRUE(ExitedWith(status, 1)) << "status " << status;
    const std::string message = FileText(errors);
    EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
    EXPECT_GT(message.size(), 1u) << message;
}

INSTANTIATE_TEST_SUITE_P(Terminals, HangUpDuringThePauseTest,
                         testing::Values(Kind::Protocol, Kind::WithoutProtocol),
                         testing::PrintToStringParamName());

}  // namespace
