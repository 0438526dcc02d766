// A bare ESC from a terminal without the keyboard protocol is Esc once 10 ms have passed with
// nothing after it, wherever in the tick it comes: a key typed 20 ms after it is a key of its
// own, and what is typed after it, before the prompt, is left for the pause and the shell. Bytes
// within 10 ms of it are one key with it. Ticks are counted by the stars drawn, one a tick, and
// their times taken from when each star came.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <thread>

#include "star_checks.h"
#include "star_session.h"
#include "steering/star_constants.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto kTick = std::chrono::milliseconds(star::kTickMs);
constexpr auto kLoneEsc = std::chrono::milliseconds(terminal::kLoneEscMs);
constexpr auto kSplitKeyHold = std::chrono::milliseconds(terminal::kSplitKeyHoldMs);
constexpr int kAttempts = 5;

long long Ms(Clock::duration d) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
}

using Kind = ProtocolTerminal::Kind;

// How long star waits for the answer to its question.
constexpr auto kAnswerWait = 1s;

// Started, and no answer due any more: the question answered and every answer read, or, from a
// terminal that answers nothing, its second over. A lone ESC is then decided by its own 10 ms.
void StartWithNoAnswerDue(StarSession& star) {
    StartRun(star);
    ASSERT_TRUE(star.WaitFor([&] {
        const bool asked = star.Output().find("\x1b[?u") != std::string::npos;
        if (star.Terminal().GetKind() == Kind::Silent) {
            return asked && Clock::now() > QuestionCame(star) + kAnswerWait + 100ms;
        }
        return asked && star.AnswersDue() == 0 && star.UnreadInput() == 0;
    })) << "the question was never answered";
}

// When the star of a tick that has just begun came: a tick begins then, or a little before.
Clock::time_point ATickJustBegun(StarSession& star) {
    const int drawn = StarsDrawn(star);
    EXPECT_TRUE(star.WaitFor([&] { return StarsDrawn(star) > drawn; })) << star.ScreenText();
    return star.StarsDrawn().back().at;
}

struct KeyAfterEsc {
    const char* name;
    std::chrono::milliseconds gap;  // from the Esc to the key; 0: in one write with it
    bool ends;                      // the Esc and a key of its own; else one key, Alt+x
    Kind kind = Kind::WithoutProtocol;
    // Typed while star's question may still be answered, by a terminal that answers nothing:
    // a lone ESC may begin the answer, and waits out the whole hold.
    bool answerDue = false;
    friend void PrintTo(const KeyAfterEsc& k, std::ostream* os) { *os << k.name; }
};

class KeyAfterEscMidTickTest : public testing::TestWithParam<KeyAfterEsc> {};

// 40 ms into a tick, far from the tick's look at the keys: only the time between the bytes
// decides what they are.
TEST_P(KeyAfterEscMidTickTest, IsAKeyOfItsOwnOnceTheEscHasStoodAlone10Ms) {
    const KeyAfterEsc& key = GetParam();
    std::ostringstream tries;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        SCOPED_TRACE("attempt " + std::to_string(attempt + 1));
        StarSession star({.answers = key.kind});
        if (key.answerDue) {
            StartRun(star);
        } else {
            StartWithNoAnswerDue(star);
        }
        const Clock::time_point tick = ATickJustBegun(star);
        std::this_thread::sleep_until(tick + 40ms);
        Clock::time_point esc;
        if (key.gap == 0ms) {
            star.Type(kEsc + "x");
            esc = Clock::now();
        } else {
            star.Type(kEsc);
            esc = Clock::now();
            std::this_thread::sleep_until(esc + key.gap);
            star.Type("x");
        }
        const Clock::time_point typed = Clock::now();
        // The gap as asked: past 10 ms it must stay short of the 50 ms hold for a sequence's
        // rest, within which a reader that waits out the hold joins the two; short of 10 ms it
        // must stay so. And both well inside the tick.
        const bool kept =
            key.gap >= kLoneEsc ? typed - esc < kSplitKeyHold - 3ms : typed - esc < kLoneEsc - 2ms;
        const bool dueStill = typed - QuestionCame(star) < kAnswerWait - 100ms;
        if (!kept || typed - tick > kTick - 60ms || (key.answerDue && !dueStill)) {
            tries << "\n  the x " << Ms(typed - esc) << " ms after the Esc, " << Ms(typed - tick)
                  << " ms into the tick, " << Ms(typed - QuestionCame(star))
                  << " ms after the question";
            continue;
        }
        if (!key.ends) {
            star.Pump(700ms);  // a few ticks
            EXPECT_FALSE(PausePromptShown(star)) << "taken for Esc\n" << star.ScreenText();
            EndWithEsc(star);
            return;
        }
        ASSERT_TRUE(star.WaitFor([&] { return PausePromptShown(star); }, 3s))
            << "the Esc and the x taken as one key (Alt+x): the run goes on\n"
            << star.ScreenText();
        // The star stood still, the prompt on the line below it.
        EXPECT_TRUE(star.StarAt(40, 12)) << star.ScreenText();
        EXPECT_EQ(star.RowStartingWith(kPausePrompt), 13) << star.ScreenText();
        // The x, typed after the Esc, is the pause's key: nothing more is needed.
        EXPECT_TRUE(ExitedWith(star.WaitForExit(5s), 0))
            << "the pause did not take the x: " << RunState(star);
        return;
    }
    ADD_FAILURE() << "the machine never kept the gap:" << tries.str();
}

INSTANTIATE_TEST_SUITE_P(
    Gaps, KeyAfterEscMidTickTest,
    testing::Values(KeyAfterEsc{"TwentyMsLater", 20ms, true},
                    KeyAfterEsc{"ThirtyFiveMsLater", 35ms, true},
                    KeyAfterEsc{"InOneWrite", 0ms, false}, KeyAfterEsc{"FiveMsLater", 5ms, false},
                    KeyAfterEsc{"TwentyMsLaterOnAMuteTerminal", 20ms, true, Kind::Silent},
                    KeyAfterEsc{"TwentyMsLaterWhileAnAnswerIsDue", 20ms, false, Kind::Silent,
                                true}),
    [](const testing::TestParamInfo<KeyAfterEsc>& param) { return param.param.name; });

// When each star drawn so far came: the first at the start, then one a tick.
std::vector<Clock::time_point> StarTimes(const StarSession& star) {
    std::vector<Clock::time_point> times;
    for (const DrawnStar& drawn : star.StarsDrawn()) {
        times.push_back(drawn.at);
    }
    return times;
}

// When the first tick that begins `ahead` from now or later begins. Ticks keep to the whole
// milliseconds of star's clock from its first: the star of tick n (n from 1) comes 250 ms × (n - 1)
// after the first tick began, or later; so the earliest of those, each less its ticks, is when the
// first began.
Clock::time_point TickAhead(StarSession& star, std::chrono::milliseconds ahead) {
    EXPECT_TRUE(star.WaitFor([&] { return StarsDrawn(star) >= 3; })) << star.ScreenText();
    const Clock::time_point earliest = Clock::now() + ahead;
    const std::vector<Clock::time_point> times = StarTimes(star);
    Clock::time_point first = times[1];
    for (std::size_t n = 2; n < times.size(); ++n) {
        first = std::min(first, times[n] - static_cast<int>(n - 1) * kTick);
    }
    const auto ticks = (earliest - first) / kTick + 1;
    return first + ticks * kTick;
}
// star under a shell that reads a line after it and shows what it got.
std::vector<std::string> ShellReadingALine() {
    return {"/bin/sh", "-c", "\"$0\"; read -r line; echo \"after:[$line]\""};
}

struct EscInTheTick {
    const char* name;
    std::chrono::milliseconds lead;  // before the tick, aimed at
    // The leads the case takes, as far as the test sees them: from the Esc to the next star.
    std::chrono::milliseconds fewest;
    std::chrono::milliseconds most;
    int ticks;  // from the Esc to the end of the run, its last tick included
    Kind kind = Kind::WithoutProtocol;
    friend void PrintTo(const EscInTheTick& e, std::ostream* os) { *os << e.name; }
};

class LineTypedAfterEscTest : public testing::TestWithParam<EscInTheTick> {};

// Esc, then a line typed 100 ms later, before the prompt: the run ends at the tick that the
// Esc's 10 ms allow, the pause takes the x, and the shell after star the rest.
TEST_P(LineTypedAfterEscTest, ThePauseTakesTheFirstKeyAndTheShellTheRest) {
    const EscInTheTick& when = GetParam();
    std::ostringstream tries;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        SCOPED_TRACE("attempt " + std::to_string(attempt + 1));
        StarSession star({.wrapper = ShellReadingALine(), .answers = when.kind});
        StartWithNoAnswerDue(star);
        // Far enough ahead that the wait for it is the case's lead at least.
        const Clock::time_point tick = TickAhead(star, when.lead + 20ms);
        // Reading meanwhile, so that each star is timed as it comes.
        star.ReadUntil(tick - when.lead);
        star.Type(kEsc);
        const Clock::time_point esc = Clock::now();
        star.ReadUntil(esc + 100ms);
        star.Type("xecho hi\r");
        const Clock::time_point typed = Clock::now();
        ASSERT_TRUE(star.WaitFor([&] { return PausePromptShown(star); }, 3s)) << "no pause prompt\n"
                                                                              << star.ScreenText();
        const std::vector<Clock::time_point> times = StarTimes(star);
        const auto next = std::find_if(times.begin(), times.end(),
                                       [&](Clock::time_point at) { return at > esc; });
        ASSERT_NE(next, times.end()) << "no tick after the Esc";
        const auto lead = *next - esc;
        const bool beforeThePrompt =
            star.ArrivalOf(star.Output().find(star.Program().pausePrompt)) > typed;
        if (lead < when.fewest || lead > when.most || typed - esc > 150ms || !beforeThePrompt) {
            tries << "\n  the Esc " << Ms(lead) << " ms before the tick, the line "
                  << Ms(typed - esc) << " ms after it, " << (beforeThePrompt ? "before" : "after")
                  << " the prompt";
            continue;  // the machine stretched a wait: not the case
        }
        EXPECT_EQ(times.end() - next, when.ticks) << star.ScreenText();
        EXPECT_TRUE(star.WaitFor([&] { return star.RowStartingWith("after:[echo hi]") >= 0; }, 3s))
            << "the shell did not get the line: star read it\n"
            << star.ScreenText();
        EXPECT_TRUE(ExitedWith(star.WaitForExit(5s), 0)) << RunState(star);
        return;
    }
    ADD_FAILURE() << "the machine never typed the Esc at its moment:" << tries.str();
}

INSTANTIATE_TEST_SUITE_P(
    Moments, LineTypedAfterEscTest,
    testing::Values(EscInTheTick{"EarlyInATick", 230ms, 180ms, 240ms, 1},
                    // Alone 10 ms before the tick looks, and short of the 50 ms hold.
                    EscInTheTick{"TwentyToThirtyFiveMsBeforeATick", 28ms, 22ms, 38ms, 1},
                    // Not alone 10 ms when the tick looks: the tick after takes it.
                    EscInTheTick{"InATicksLastTenMs", 5ms, 1ms, 9ms, 2},
                    // Once its question's second is over.
                    EscInTheTick{"TwentyToThirtyFiveMsBeforeATickOnAMuteTerminal", 28ms, 22ms, 38ms,
                                 1, Kind::Silent}),
    [](const testing::TestParamInfo<EscInTheTick>& param) { return param.param.name; });

}  // namespace
