// Keys typed with real gaps between them: how far apart bytes come decides which keys they are.
// The gaps keep well away from the hold that tells a lone Esc from the start of a sequence.
#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "star_checks.h"
#include "star_session.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Kind = ProtocolTerminal::Kind;

// Typed as one write: bytes that come together.
constexpr auto kTogether = 0ms;
// Twice the longest hold there may be for the rest of a key: a separate key press.
constexpr auto kLater = 100ms;
// Runs of a case with keys typed apart, each at another moment in the tick: a key read at
// the wrong moment shows only now and then.
constexpr int kRepeats = 5;
constexpr auto kPhaseStep = 50ms;

struct SecondKey {
    const char* name;
    std::string key;
    std::chrono::milliseconds gap;  // after the Esc
    bool ends;                      // Esc and a key of its own; else one key with Alt
    int runs = kRepeats;
    friend void PrintTo(const SecondKey& k, std::ostream* os) { *os << k.name; }
};

class KeyAfterEscTest : public testing::TestWithParam<SecondKey> {};

TEST_P(KeyAfterEscTest, IsAKeyOfItsOwnOnlyWhenTypedApart) {
    const SecondKey& second = GetParam();
    for (int run = 0; run < second.runs; ++run) {
        SCOPED_TRACE("run " + std::to_string(run + 1));
        StarSession star;
        ASSERT_TRUE(star.WaitForStart()) << star.ScreenText();
        std::this_thread::sleep_for(run * kPhaseStep);
        if (second.gap == kTogether) {
            star.Type(kEsc + second.key);
        } else {
            star.Type(kEsc);
            std::this_thread::sleep_for(second.gap);
            star.Type(second.key);
        }
        if (!second.ends) {
            // A few ticks on, each drawing its star, with no pause.
            const int drawn = StarsDrawn(star);
            star.WaitFor([&] { return StarsDrawn(star) >= drawn + 3 || PausePromptShown(star); });
            EXPECT_FALSE(PausePromptShown(star)) << "taken for Esc\n" << star.ScreenText();
            EndWithEsc(star);
            continue;
        }
        // The star stood still: a second key taken with the Esc, an arrow above all, would
        // have moved it.
        const bool ended = star.WaitFor([&] { return PausePromptShown(star); });
        EXPECT_TRUE(ended) << "the Esc was not taken as Esc\n" << star.ScreenText();
        if (ended) {
            EXPECT_TRUE(star.StarAtStart()) << star.ScreenText();
            EXPECT_EQ(star.RowStartingWith(kPausePrompt), 13) << star.ScreenText();
            star.Type("k");
            EXPECT_TRUE(ExitedWith(star.WaitForExit(), 0));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Timing, KeyAfterEscTest,
    testing::Values(SecondKey{"LetterTogetherIsAltLetter", "x", kTogether, false, 2},
                    SecondKey{"LetterLater", "x", kLater, true},
                    SecondKey{"EnterLater", "\r", kLater, true},
                    SecondKey{"ArrowLater", kRight, kLater, true}),
    [](const testing::TestParamInfo<SecondKey>& param) { return param.param.name; });

// The hold for the rest of a key never holds up the program: Esc is acted on in the next tick,
// whenever in the tick it comes, and nothing after it is waited for. Counted in the star's
// own ticks, not in time: the tick that takes it moves the star once more, at most two ticks
// after the Esc. The test cannot tell a machine that stretched the wait between looking and
// typing from a late Esc, so a run past two ticks counts as a stretched one, and gets another
// try: a star late every time still fails.
TEST(StarKeyTiming, EscEndsTheRunWithinTwoTicksWheneverInTheTickItComes) {
    for (const auto into : {0ms, 80ms, 170ms}) {
        SCOPED_TRACE(std::to_string(into.count()) + " ms into the tick");
        std::string screen;
        const bool withinTwoTicks = UntilTimingHeld(3, [&] {
            StarSession star;
            if (!Started(star)) {
                return true;
            }
            star.Type(kRight);
            if (!star.WaitForStarAt(41, 12)) {
                ADD_FAILURE() << "not steered\n" << star.ScreenText();
                return true;
            }
            std::this_thread::sleep_for(into);
            star.Pump(0ms);
            const int typedAt = star.FindStar().first;
            star.Type(kEsc);
            if (!star.WaitFor([&] { return PausePromptShown(star); })) {
                ADD_FAILURE() << "no pause\n" << star.ScreenText();
                return true;
            }
            const bool within = star.FindStar().first <= typedAt + 2;
            screen = star.ScreenText();
            star.Type("k");
            EXPECT_TRUE(ExitedWith(star.WaitForExit(30s), 0));
            return within;
        });
        EXPECT_TRUE(withinTwoTicks) << screen;
    }
}

// From the pause's key to star's exit, in a run short enough that its question is still
// unanswered by a terminal that answers nothing; none when the run took too long for that.
std::optional<Clock::duration> KeyToExit(Kind kind) {
    StarSession star({.answers = kind});
    EXPECT_TRUE(star.WaitForStart()) << star.ScreenText();
    star.Type(kEsc);
    EXPECT_TRUE(star.WaitFor([&] { return PausePromptShown(star); })) << star.ScreenText();
    star.Type("k");
    const Clock::time_point typed = Clock::now();
    EXPECT_TRUE(ExitedWith(star.WaitForExit(), 0));
    const Clock::time_point exited = Clock::now();
    if (typed - QuestionCame(star) > 600ms) {
        return std::nullopt;
    }
    return exited - typed;
}

// Answered or not, the question holds up no exit once the pause has its key: the exit comes as
// soon as where the terminal answers at once, give or take what a busy machine adds.
TEST(StarPauseHandover, ATerminalThatAnswersNothingHoldsUpNoExit) {
    constexpr auto kRoom = 250ms;
    // A pair past the room counts as stretched too: the test cannot tell a machine's pause
    // from star's, and a star held up every time still fails.
    std::ostringstream tries;
    const bool prompt = UntilTimingHeld(3, [&] {
        const std::optional<Clock::duration> answering = KeyToExit(Kind::WithoutProtocol);
        const std::optional<Clock::duration> silent = KeyToExit(Kind::Silent);
        if (!answering || !silent) {
            return false;  // the machine stretched the run past the question's second
        }
        const auto ms = [](Clock::duration d) {
            return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
        };
        tries << ' ' << ms(*silent) << " ms against " << ms(*answering) << " ms;";
        return *silent < *answering + kRoom;
    });
    EXPECT_TRUE(prompt) << "from the key to the exit:" << tries.str();
}

}  // namespace
