// The end of a run as the terminal build has it: the built-in pause takes exactly one key, in
// star's own process, and every new line reaches the terminal as one CR LF.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <thread>

#include "process_view.h"
#include "star_checks.h"
#include "star_session.h"

namespace {

using namespace std::chrono_literals;

struct Answer {
    const char* name;
    std::string key;                // answers the pause
    std::chrono::milliseconds gap;  // then, this much later, a line for the shell
    friend void PrintTo(const Answer& a, std::ostream* os) { *os << a.name; }
};

class PauseAnswerTest : public testing::TestWithParam<Answer> {};

// What is typed after the key that answers is for the shell that runs after star.
TEST_P(PauseAnswerTest, TakesOneKeyAndLeavesTheRestForTheShell) {
    const Answer& answer = GetParam();
    StarSession star(
        {.wrapper = {"/bin/sh", "-c", "\"$0\"; read -r line; echo \"after:[$line]\""}});
    ASSERT_TRUE(star.WaitForStart());
    star.Type(kEsc);
    ASSERT_TRUE(star.WaitFor([&] { return PausePromptShown(star); })) << star.ScreenText();
    if (answer.gap == 0ms) {
        star.Type(answer.key + "hi\r");  // pasted
    } else {
        star.Type(answer.key);
        std::this_thread::sleep_for(answer.gap);
        star.Type("hi\r");
    }
    EXPECT_TRUE(star.WaitFor([&] { return star.RowStartingWith("after:[hi]") >= 0; }))
        << star.ScreenText();
    EXPECT_TRUE(ExitedWith(star.WaitForExit(), 0));
}

INSTANTIATE_TEST_SUITE_P(Keys, PauseAnswerTest,
                         testing::Values(Answer{"LetterPastedWithTheLine", "x", 0ms},
                                         Answer{"LetterThenTheLineSoonAfter", "x", 2ms},
                                         Answer{"ArrowPastedWithTheLine", "\x1b[A", 0ms},
                                         Answer{"AltLetterPastedWithTheLine", "\x1bx", 0ms}),
                         [](const testing::TestParamInfo<Answer>& param) {
                             return param.param.name;
                         });

// Nothing of star outlives it: the pause is star's own, not a child's.
TEST(StarPause, RunsInStarsOwnProcessSoThatEndingStarEndsIt) {
    StarSession star;
    ASSERT_TRUE(star.WaitForStart());
    star.Type(kEsc);
    ASSERT_TRUE(star.WaitFor([&] { return PausePromptShown(star); })) << star.ScreenText();
    EXPECT_EQ(ChildrenOf(star.Pid()), std::vector<pid_t>{});
    star.Signal(SIGTERM);
    const int status = star.WaitForExit();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    // star led its process group: a process left in it is one that outlived star.
    EXPECT_EQ(kill(-star.Pid(), 0), -1);
    EXPECT_EQ(errno, ESRCH);
    EXPECT_TRUE(SameSettings(star.Settings(), star.SettingsBefore()));
}

struct OutputSettings {
    const char* name;
    bool translatesNewlines;  // onlcr
    friend void PrintTo(const OutputSettings& o, std::ostream* os) { *os << o.name; }
};

class NewlineTest : public testing::TestWithParam<OutputSettings> {};

TEST_P(NewlineTest, ReachesTheTerminalAsOneCarriageReturnAndLineFeed) {
    termios settings = UserSettings();
    if (!GetParam().translatesNewlines) {
        settings.c_oflag &= ~static_cast<tcflag_t>(ONLCR);
    }
    StarSession star({.settings = settings});
    ASSERT_TRUE(star.WaitForStart());
    EndWithEsc(star);
    const std::string& output = star.Output();
    EXPECT_NE(output.find("*\r\n" + kPausePrompt), std::string::npos) << output;
    EXPECT_EQ(output.find("\r\r\n"), std::string::npos) << "a CR too many";
    EXPECT_TRUE(SameSettings(star.Settings(), star.SettingsBefore()));
}

INSTANTIATE_TEST_SUITE_P(Settings, NewlineTest,
                         testing::Values(OutputSettings{"Translated", true},
                                         OutputSettings{"NotTranslated", false}),
                         [](const testing::TestParamInfo<OutputSettings>& param) {
                             return param.param.name;
                         });

}  // namespace
