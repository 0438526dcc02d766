// A lone ESC, from a terminal without the keyboard protocol, just before a tick: one that has
// stood alone for 10 ms by then is Esc for that tick, while the bytes of an arrow written
// closer together stay one key; while an answer to star's question is due, a lone ESC waits
// out the whole hold, for it may begin the answer. Ticks are counted by the stars drawn, one a
// tick, and their times taken from when each star came.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "star_checks.h"
#include "star_session.h"
#include "steering/star_constants.h"
#include "tick_grid.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Kind = ProtocolTerminal::Kind;

constexpr auto kTick = std::chrono::milliseconds(star::kTickMs);

// When each star drawn so far came: the first at the start, then one a tick.
std::vector<Clock::time_point> StarTimes(const StarSession& star) {
    std::vector<Clock::time_point> times;
    for (const DrawnStar& drawn : star.StarsDrawn()) {
        times.push_back(drawn.at);
    }
    return times;
}

// When the tick of the fourth star begins, set by the second and third (the first comes
// after the question, whose answer may hold it).
Clock::time_point TickOfTheFourthStar(StarSession& star) {
    EXPECT_TRUE(star.WaitFor([&] { return StarsDrawn(star) >= 3; })) << star.ScreenText();
    return TickGrid(star.StarsDrawn(), 1, 3, kTick).StartOfStar(3);
}

struct LoneEsc {
    const char* name;
    Kind kind;
    int ticks;  // from the Esc to the end of the run, its last tick included
    friend void PrintTo(const LoneEsc& l, std::ostream* os) { *os << l.name; }
};

class LoneEscAtTheTickTest : public testing::TestWithParam<LoneEsc> {};

TEST_P(LoneEscAtTheTickTest, IsTakenByTheTickItsHoldAllows) {
    // Before the tick: well past the 10 ms that make it Esc, and short of the 50 ms hold.
    constexpr auto kLead = 35ms;
    const bool kept = UntilTimingHeld(5, [&] {
        StarSession star({.answers = GetParam().kind});
        if (!Started(star)) {
            return true;
        }
        const Clock::time_point tick = TickOfTheFourthStar(star);
        std::this_thread::sleep_until(tick - kLead);
        star.Type(kEsc);
        const Clock::time_point typed = Clock::now();
        if (!star.WaitFor([&] { return PausePromptShown(star); })) {
            ADD_FAILURE() << "no pause\n" << star.ScreenText();
            return true;
        }
        const std::vector<Clock::time_point> times = StarTimes(star);
        const auto next = std::find_if(times.begin(), times.end(),
                                       [&](Clock::time_point at) { return at > typed; });
        if (next == times.end()) {
            ADD_FAILURE() << "no tick after the Esc";
            return true;
        }
        // The lead the Esc got, as far as the test can see it; and, where an answer is due,
        // the Esc within the question's second, the run's end included.
        const auto lead = *next - typed;
        if (lead < 25ms || lead > 48ms || typed - QuestionCame(star) > 700ms) {
            return false;
        }
        EXPECT_EQ(times.end() - next, GetParam().ticks) << star.ScreenText();
        star.Type("k");
        EXPECT_TRUE(ExitedWith(star.WaitForExit(), 0));
        return true;
    });
    EXPECT_TRUE(kept) << "the machine never typed the Esc at its moment";
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, LoneEscAtTheTickTest,
    testing::Values(LoneEsc{"WithoutProtocol", Kind::WithoutProtocol, 1},
                    // Answering nothing, it leaves the answer due for its whole second.
                    LoneEsc{"WhileAnAnswerIsDue", Kind::Silent, 2}),
    [](const testing::TestParamInfo<LoneEsc>& param) { return param.param.name; });

// An arrow's bytes written a few milliseconds apart, across a tick, are the arrow.
TEST(StarEscAtTheTick, AnArrowSplitJustBeforeTheTickIsOneKey) {
    constexpr auto kLead = 3ms;
    constexpr auto kApart = 5ms;
    const bool kept = UntilTimingHeld(5, [&] {
        StarSession star;
        if (!Started(star)) {
            return true;
        }
        const Clock::time_point tick = TickOfTheFourthStar(star);
        std::this_thread::sleep_until(tick - kLead);
        star.Type(kEsc);
        const Clock::time_point esc = Clock::now();
        std::this_thread::sleep_until(esc + kApart);
        star.Type(kRight.substr(1));
        if (Clock::now() - esc >= 10ms) {
            return false;
        }
        EXPECT_TRUE(star.WaitFor([&] { return star.FindStar().first > 40; }, 2s))
            << "not steered\n"
            << star.ScreenText();
        EXPECT_FALSE(PausePromptShown(star)) << "taken for Esc";
        EndWithEsc(star);
        return true;
    });
    EXPECT_TRUE(kept) << "the machine never kept the arrow's bytes together";
}

// With the protocol, Esc is "CSI 27 u" and decided at once; without it, a bare ESC that has
// stood alone for a while when the tick looks is Esc too: a key's bytes come together.
struct LateEsc {
    const char* name;
    Kind kind;
    int ticks;  // from the Esc to the tick that takes it
    friend void PrintTo(const LateEsc& l, std::ostream* os) { *os << l.name; }
};

class LateEscTest : public testing::TestWithParam<LateEsc> {};

TEST_P(LateEscTest, IsTakenByTheTickItsTerminalAllows) {
    constexpr auto kBeforeTheNextTick = 40ms;
    for (int run = 0; run < 3 && !HasFailure(); ++run) {
        SCOPED_TRACE("run " + std::to_string(run + 1));
        const bool kept = UntilTimingHeld(4, [&] {
            StarSession star({.answers = GetParam().kind});
            StartRun(star);
            star.Type(kRight);
            if (!star.WaitForStarAt(42, 12)) {
                ADD_FAILURE() << "not steered\n" << star.ScreenText();
                return true;
            }
            // The next tick, set by every star so far but the first: the moment its star was
            // read may be late by as much as the machine kept the test from reading.
            const std::vector<DrawnStar> stars = star.StarsDrawn();
            const DrawnStar last = stars.back();
            const auto nextTick = TickGrid(stars, 1, stars.size(), kTick).StartOfStar(stars.size());
            std::this_thread::sleep_until(nextTick - kBeforeTheNextTick);
            star.Type(star.Terminal().Esc());
            const auto typed = Clock::now();
            if (!star.WaitFor([&] { return PausePromptShown(star); })) {
                ADD_FAILURE() << "no pause\n" << star.ScreenText();
                return true;
            }
            if (nextTick - typed < 15ms) {
                return false;  // the machine stretched the wait: not the case
            }
            // The tick that takes the Esc moves the star once more, and the run ends there.
            EXPECT_EQ(star.FindStar().first, last.column + GetParam().ticks) << star.ScreenText();
            star.Type("k");
            EXPECT_TRUE(ExitedWith(star.WaitForExit(), 0));
            return true;
        });
        EXPECT_TRUE(kept) << "the machine never typed the Esc at its moment";
    }
}

INSTANTIATE_TEST_SUITE_P(Terminals, LateEscTest,
                         testing::Values(LateEsc{"Protocol", Kind::Protocol, 1},
                                         LateEsc{"WithoutProtocol", Kind::WithoutProtocol, 1}),
                         [](const testing::TestParamInfo<LateEsc>& param) {
                             return param.param.name;
                         });

}  // namespace
