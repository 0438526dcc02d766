// The bytes real terminals send for the arrows, in one write or a byte at a time, as a key may
// come over ssh or tmux: each steers, and none is taken for Esc.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "star_checks.h"
#include "star_session.h"

namespace {

using namespace std::chrono_literals;

struct ArrowBytes {
    const char* name;
    std::string bytes;
    // Between one byte and the next; 0 for one write. Each gap is well within the time after
    // which an Esc alone is Esc, while all of them together are longer than it.
    std::chrono::milliseconds gap;
    std::pair<int, int> step;  // where the star goes each tick
    friend void PrintTo(const ArrowBytes& a, std::ostream* os) { *os << a.name; }
};

class ArrowBytesTest : public testing::TestWithParam<ArrowBytes> {};

TEST_P(ArrowBytesTest, SteersTheStar) {
    const ArrowBytes& arrow = GetParam();
    const bool kept = UntilTimingHeld(5, [&] {
        StarSession star;
        if (!Started(star)) {
            return true;
        }
        if (arrow.gap == 0ms) {
            star.Type(arrow.bytes);
        } else if (!TypeApart(star, arrow.bytes, arrow.gap)) {
            return false;
        }
        // Named, not bound: clang 14 cannot capture a structured binding.
        const int dx = arrow.step.first;
        const int dy = arrow.step.second;
        EXPECT_TRUE(star.WaitForStarAt(40 + 2 * dx, 12 + 2 * dy)) << star.ScreenText();
        EXPECT_FALSE(PausePromptShown(star)) << "taken for Esc";
        EndWithEsc(star);
        return true;
    });
    EXPECT_TRUE(kept) << "the machine never typed the bytes close enough together";
}

constexpr auto kOneWrite = 0ms;
constexpr auto kSplit = 3ms;

INSTANTIATE_TEST_SUITE_P(
    Terminals, ArrowBytesTest,
    testing::Values(ArrowBytes{"RxvtShiftUp", "\x1b[a", kOneWrite, {0, -1}},
                    ArrowBytes{"RxvtShiftRight", "\x1b[c", kOneWrite, {1, 0}},
                    ArrowBytes{"RxvtCtrlDown", "\x1bOb", kOneWrite, {0, 1}},
                    ArrowBytes{"RxvtCtrlLeft", "\x1bOd", kOneWrite, {-1, 0}},
                    ArrowBytes{"XtermModifierAloneShiftUp", "\x1b[2A", kOneWrite, {0, -1}},
                    ArrowBytes{"XtermModifierAloneCtrlDown", "\x1b[5B", kOneWrite, {0, 1}},
                    ArrowBytes{"XtermModifyCursorKeys3", "\x1b[>1;2C", kOneWrite, {1, 0}},
                    ArrowBytes{"KittyWithEventType", "\x1b[1;1:1D", kOneWrite, {-1, 0}},
                    ArrowBytes{"ApplicationModeUpSplit", "\x1bOA", kSplit, {0, -1}},
                    ArrowBytes{"CtrlRightSplit", "\x1b[1;5C", kSplit, {1, 0}}),
    [](const testing::TestParamInfo<ArrowBytes>& param) { return param.param.name; });

}  // namespace
