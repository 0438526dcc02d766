// Output on a terminal that holds it back for a while.
#include <gtest/gtest.h>

#include "star_checks.h"
#include "star_session.h"

namespace {

using namespace std::chrono_literals;

const std::string kCtrlS = "\x13";  // with IXON, the terminal holds output back
const std::string kCtrlQ = "\x11";  // and lets it go again

// O_NONBLOCK is shared by all who have the terminal open, and some program may leave it set:
// held-back output then makes a write fail with EAGAIN instead of waiting.
TEST(StarOutput, OutputHeldBackOnANonBlockingTerminalIsDrawnOnceLetGo) {
    StarSession star;
    ASSERT_TRUE(star.WaitFor([&] { return star.StarAt(40, 12); })) << star.ScreenText();
    star.LeaveTerminalNonBlocking();
    star.Type(kRight);
    ASSERT_TRUE(star.WaitFor([&] { return star.FindStar().first >= 41; })) << star.ScreenText();

    star.Type(kCtrlS);
    star.Pump(1500ms);  // ticks go by that the terminal does not take
    const int held = star.FindStar().first;
    star.Type(kCtrlQ);
    ASSERT_TRUE(star.WaitFor([&] { return star.FindStar().first >= held + 2; }))
        << "the star is no longer drawn\n"
        << star.ScreenText();
    EXPECT_EQ(star.FindStar().second, 12);
    EndWithEsc(star);
}

// Esc pressed while output is held: once let go, the run ends as always, the newline
// included.
TEST(StarOutput, EscWhileOutputIsHeldBackEndsTheRunOnceLetGo) {
    StarSession star;
    ASSERT_TRUE(star.WaitFor([&] { return star.StarAt(40, 12); })) << star.ScreenText();
    star.LeaveTerminalNonBlocking();
    star.Type(kDown);
    ASSERT_TRUE(star.WaitFor([&] { return star.FindStar().second >= 13; })) << star.ScreenText();

    star.Type(kCtrlS);
    star.Pump(1000ms);
    star.Type(kEsc);
    star.Pump(500ms);
    star.Type(kCtrlQ);
    ExpectRunEnds(star);
}

}  // namespace
