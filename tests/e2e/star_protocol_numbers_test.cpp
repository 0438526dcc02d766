// Key numbers in the keyboard protocol's form, "CSI number u", read whole: too long for the
// keypad's arrows (cut short, they would read as one), past Unicode, or a surrogate. None
// steers the star; those outside Unicode's characters are no key and answer no pause, while a
// character of Unicode's is a key without a code, as its UTF-8 would be.
#include <gtest/gtest.h>

#include "star_checks.h"
#include "star_session.h"

namespace {

using namespace std::chrono_literals;

struct NoSuchKey {
    const char* name;
    std::string bytes;
    bool character = false;  // a character of Unicode's: it answers the pause as any does
    friend void PrintTo(const NoSuchKey& n, std::ostream* os) { *os << n.name; }
};

class NoSuchKeyTest : public testing::TestWithParam<NoSuchKey> {
protected:
    StarSession star_{{.answers = ProtocolTerminal::Kind::Protocol}};

    void SetUp() override { StartRun(star_); }
};

// Were it a key, it would take a tick of its own before the Esc: a step if it steered.
TEST_P(NoSuchKeyTest, SteersNothing) {
    star_.Type(GetParam().bytes + star_.Terminal().Esc());
    ASSERT_TRUE(star_.WaitFor([&] { return PausePromptShown(star_); })) << star_.ScreenText();
    EXPECT_TRUE(star_.StarAtStart()) << "steered\n" << star_.ScreenText();
    star_.Type("k");
    EXPECT_TRUE(ExitedWith(star_.WaitForExit(), 0));
}

TEST_P(NoSuchKeyTest, AnswersThePauseOnlyAsACharacter) {
    ToThePause(star_);
    star_.Type(GetParam().bytes);
    if (GetParam().character) {
        EXPECT_TRUE(ExitedWith(star_.WaitForExit(), 0));
        return;
    }
    ASSERT_EQ(star_.WaitForExit(600ms), -1) << "the pause took it for a key";
    star_.Type("k");
    EXPECT_TRUE(ExitedWith(star_.WaitForExit(), 0));
}

INSTANTIATE_TEST_SUITE_P(
    Numbers, NoSuchKeyTest,
    testing::Values(NoSuchKey{"LongerThanTheKeypadsLeftArrow", "\x1b[574170u", true},  // 57417
                    NoSuchKey{"LongerThanTheKeypadsDownArrow", "\x1b[574200000u"},     // 57420
                    NoSuchKey{"PastUnicode", "\x1b[1114112u"},
                    NoSuchKey{"Surrogate", "\x1b[55296u"}),
    [](const testing::TestParamInfo<NoSuchKey>& param) { return param.param.name; });

}  // namespace
