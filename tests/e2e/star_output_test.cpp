// Output on a terminal that holds it back for a while.
#include <gtest/gtest.h>

#include "star_checks.h"
#include "star_session.h"

namespace {

using namespace std::chrono_literals;

const std::string kCtrlS = "\x13";  // with IXON, the terminal holds output back
const std::string kCtrlQ = "\x11";  // and lets it go again

struct WhileHeld {
    const char* name;
    std::string typed;  // while the output is held
    bool ends;          // the run ends once let go; else the star goes on
    friend void PrintTo(const WhileHeld& w, std::ostream* os) { *os << w.name; }
};

class HeldOutputTest : public testing::TestWithParam<WhileHeld> {};

// O_NONBLOCK is shared by all who have the terminal open, and some program may leave it set:
// held-back output then makes a write fail with EAGAIN instead of waiting. Once let go, the
// star is drawn again; an Esc typed while it was held ends the run as always, the newline
// included.
TEST_P(HeldOutputTest, OnANonBlockingTerminalGoesOnOnceLetGo) {
    const WhileHeld& held = GetParam();
    StarSession star;
    ASSERT_TRUE(star.WaitForStart()) << star.ScreenText();
    star.LeaveTerminalNonBlocking();
    star.Type(kRight);
    ASSERT_TRUE(star.WaitFor([&] { return star.FindStar().first >= 41; })) << star.ScreenText();

    star.Type(kCtrlS);
    star.Pump(1500ms);  // ticks go by that the terminal does not take
    const int heldAt = star.FindStar().first;
    if (!held.typed.empty()) {
        star.Type(held.typed);
        EXPECT_TRUE(star.WaitFor([&] { return star.UnreadInput() == 0; })) << "never read";
    }
    star.Type(kCtrlQ);
    if (held.ends) {
        ExpectRunEnds(star);
        return;
    }
    ASSERT_TRUE(star.WaitFor([&] { return star.FindStar().first >= heldAt + 2; }))
        << "the star is no longer drawn\n"
        << star.ScreenText();
    EXPECT_EQ(star.FindStar().second, 12);
    EndWithEsc(star);
}

INSTANTIATE_TEST_SUITE_P(Output, HeldOutputTest,
                         testing::Values(WhileHeld{"NothingTyped", "", false},
                                         WhileHeld{"EscTyped", kEsc, true}),
                         [](const testing::TestParamInfo<WhileHeld>& param) {
                             return param.param.name;
                         });

}  // namespace
