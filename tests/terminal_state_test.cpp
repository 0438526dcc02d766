// The terminal's owner, transition by transition: the state after each event and what the
// terminal is sent for it. No terminal.
#include "platform/terminal/session/terminal_state.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

using terminal::Event;
using terminal::Owner;
using terminal::Sent;
using terminal::Settings;
using terminal::TerminalState;

// The table below uses these constants both as starting states and as expected results. This one
// takes every default of TerminalState, so changing a default there changes what the cases expect
// at the start and after lending.
constexpr TerminalState kUser{};
constexpr TerminalState kStar{Owner::Star, false};
constexpr TerminalState kStarPushed{Owner::Star, true};
constexpr TerminalState kPause{Owner::Pause, false};
// The second value is false because the stop has already popped the protocol; the last two keep
// the owner and flag from before it. TakeBack restores from them: Star with true returns to
// kStarPushed and pushes again, while Pause with false returns to kPause with settings alone.
constexpr TerminalState kStoppedFromStarPushed{Owner::Stopped, false, Owner::Star, true};
constexpr TerminalState kStoppedFromPause{Owner::Stopped, false, Owner::Pause, false};
constexpr TerminalState kGivenBack{Owner::GivenBack, false};

// One row of the table: `was` and `event` go in, `next` and `sent` must come out. `name` also
// becomes the test's name, so it must be unique and hold only characters GoogleTest accepts there.
struct TransitionCase {
    const char* name;
    TerminalState was;
    Event event;
    TerminalState next;
    Sent sent;
    friend void PrintTo(const TransitionCase& c, std::ostream* os) { *os << c.name; }
};

class TerminalStateTest : public testing::TestWithParam<TransitionCase> {};

// Each case builds its starting state directly instead of replaying events, so rows don't depend
// on each other. What is sent is compared field by field, so a failure shows which part differs.
TEST_P(TerminalStateTest, MovesAndSendsWhatTheEventAsks) {
    const TransitionCase& c = GetParam();
    const terminal::Transition transition = terminal::Step(c.was, c.event);
    EXPECT_EQ(transition.next, c.next);
    EXPECT_EQ(transition.sent.settings, c.sent.settings);
    EXPECT_EQ(transition.sent.pop, c.sent.pop);
    EXPECT_EQ(transition.sent.push, c.sent.push);
}

// The order is settings, pop, push. Members left out take their defaults, which these three
// constants rely on to expect no pop and no push.
constexpr Sent kNothing{};
// Also expected when the pause is taken back: the pause runs under the star's settings, which is
// why going from star to pause leaves them Unchanged.
constexpr Sent kStarSettings{Settings::Star};
constexpr Sent kUserSettings{Settings::User};

// Pushes and pops must balance along a path: TakeForStarSpoken pushes, Stop pops, TakeBack pushes,
// GiveBack pops. GiveBack while stopped therefore sends nothing, since Stop has already popped and
// restored the user's settings.
INSTANTIATE_TEST_SUITE_P(
    Transitions, TerminalStateTest,
    testing::Values(
        TransitionCase{"TakenAtTheStart", kUser, Event::TakeForStar, kStar, kStarSettings},
        TransitionCase{"TakenFromAnInterpreterWithTheProtocol",
                       kUser,
                       Event::TakeForStarSpoken,
                       kStarPushed,
                       {Settings::Star, false, true}},
        TransitionCase{"TheProtocolOnceSpoken",
                       kStar,
                       Event::TakeForStarSpoken,
                       kStarPushed,
                       {Settings::Unchanged, false, true}},
        TransitionCase{"ThePauseHasNoProtocol",
                       kStarPushed,
                       Event::TakeForPause,
                       kPause,
                       {Settings::Unchanged, true, false}},
        TransitionCase{"LentFromThePause", kPause, Event::LendToInterpreter, kUser, kUserSettings},
        TransitionCase{"AStopGivesEverythingBack",
                       kStarPushed,
                       Event::Stop,
                       kStoppedFromStarPushed,
                       {Settings::User, true, false}},
        TransitionCase{"TakenBackAsItWas",
                       kStoppedFromStarPushed,
                       Event::TakeBack,
                       kStarPushed,
                       {Settings::Star, false, true}},
        TransitionCase{"ThePauseTakenBackWithoutTheProtocol", kStoppedFromPause, Event::TakeBack,
                       kPause, kStarSettings},
        // SIGSTOP changed nothing of ours: the settings again, the flag never twice.
        TransitionCase{"TakenBackAfterAStopNobodyCaught", kStarPushed, Event::TakeBack, kStarPushed,
                       kStarSettings},
        TransitionCase{"AStopWhileLentTouchesNothing", kUser, Event::Stop, kUser, kNothing},
        TransitionCase{"AContinueWhileLentTouchesNothing", kUser, Event::TakeBack, kUser, kNothing},
        TransitionCase{"AStopWhileStoppedTouchesNothing", kStoppedFromStarPushed, Event::Stop,
                       kStoppedFromStarPushed, kNothing},
        TransitionCase{"GivenBackFromStar",
                       kStarPushed,
                       Event::GiveBack,
                       kGivenBack,
                       {Settings::User, true, false}},
        TransitionCase{"GivenBackWhileStopped", kStoppedFromStarPushed, Event::GiveBack, kGivenBack,
                       kNothing},
        TransitionCase{"NothingAfterTheEnd", kGivenBack, Event::TakeForStarSpoken, kGivenBack,
                       kNothing},
        TransitionCase{"NoContinueAfterTheEnd", kGivenBack, Event::TakeBack, kGivenBack, kNothing}),
    [](const testing::TestParamInfo<TransitionCase>& param) { return param.param.name; });

}  // namespace
