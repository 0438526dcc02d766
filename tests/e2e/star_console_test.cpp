// What star does in a terminal, checked alike for every build that runs here: the terminal
// build, and star.exe under Wine. Where Wine's console differs from a Windows one, the test
// checks what Wine does and says why.
#include <signal.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <thread>

#include "star_checks.h"
#include "star_session.h"

namespace {

using namespace std::chrono_literals;

const std::string kDots(80, '.');

class StarConsoleTest : public testing::TestWithParam<ProgramUnderTest> {
protected:
    void SetUp() override {
        if (!GetParam().unavailable.empty()) {
            GTEST_SKIP() << GetParam().unavailable;
        }
    }

    // A screen of dots with the cursor at the top left: Wine counts rows from where the
    // cursor is when star starts, so only there do its coordinates and a terminal's agree.
    SessionOptions Options(int rows = 25, int columns = 80) const {
        return {
            .rows = rows,
            .columns = columns,
            .screen = std::vector<std::string>(static_cast<std::size_t>(rows - 1),
                                               std::string(static_cast<std::size_t>(columns), '.')),
            .homeCursor = true,
            .program = GetParam()};
    }

    // The first star, with the terminal out of line mode and no longer echoing. Wine's
    // console sets the terminal so only when star first peeks, just after the first star:
    // keys typed before then the terminal itself would echo.
    static bool StartedUp(StarSession& star) {
        return star.WaitFor(
            [&] { return star.StarAtStart() && !(star.Settings().c_lflag & ECHO); });
    }

    bool Wine() const { return GetParam().wine; }
    const std::string& Prompt() const { return GetParam().pausePrompt; }
};

// Whether a star is on the screen and its cell passes `where`. The erasure and the drawing may
// arrive apart, with no star on the screen in between.
template <typename Where>
bool StarWhere(const StarSession& star, Where where) {
    const auto [column, row] = star.FindStar();
    return column >= 0 && where(column, row);
}

// The star's cell once it is on the screen, or (-1, -1) if it never is.
std::pair<int, int> VisibleStar(StarSession& star) {
    star.WaitFor([&] { return star.FindStar().first >= 0; });
    return star.FindStar();
}

// Wine's console may take a while to let go of the run.
constexpr std::chrono::seconds kEndTimeout{10};

TEST_P(StarConsoleTest, SteersEachWayOverWhatTheScreenShows) {
    StarSession star(Options());
    ASSERT_TRUE(StartedUp(star)) << star.ScreenText();
    EXPECT_EQ(star.Row(11), kDots);
    EXPECT_EQ(star.Row(12).substr(0, 41), std::string(40, '.') + "*");

    star.Type(kRight);
    ASSERT_TRUE(star.WaitFor([&] { return StarWhere(star, [](int c, int) { return c >= 42; }); }))
        << star.ScreenText();
    star.Type(kDown);
    ASSERT_TRUE(star.WaitFor([&] { return StarWhere(star, [](int, int r) { return r >= 14; }); }))
        << star.ScreenText();
    const int downColumn = VisibleStar(star).first;
    star.Type(kLeft);
    ASSERT_TRUE(star.WaitFor([&] {
        return StarWhere(star, [&](int c, int) { return c <= downColumn - 2; });
    })) << star.ScreenText();
    const int upRow = VisibleStar(star).second;
    star.Type("\x1bOA");  // up, as terminals in application mode send it
    ASSERT_TRUE(star.WaitFor([&] {
        return StarWhere(star, [&](int, int r) { return r <= upRow - 1; });
    })) << star.ScreenText();

    // Cells passed over hold spaces; rows the star never reached are as they were.
    EXPECT_EQ(star.Row(12).substr(0, 40), std::string(40, '.')) << star.ScreenText();
    EXPECT_EQ(star.Row(12).substr(40, static_cast<std::size_t>(downColumn) - 39),
              std::string(static_cast<std::size_t>(downColumn) - 39, ' '));
    EXPECT_EQ(star.At(downColumn, 13), ' ');
    EXPECT_EQ(star.Row(11), kDots);
    EXPECT_EQ(star.Row(upRow + 1), kDots);
    // Wine keeps its own copy of the screen, blank where it wrote nothing, and erases the star
    // by clearing the rest of its row; a Windows console and the terminal build erase one cell.
    const std::string rightOfTheTurn =
        star.Row(12).substr(static_cast<std::size_t>(downColumn) + 1);
    EXPECT_EQ(rightOfTheTurn, std::string(rightOfTheTurn.size(), Wine() ? ' ' : '.'));

    // Other keys neither steer nor show: the star keeps going up, the screen holds only dots,
    // spaces and the star.
    const auto before = VisibleStar(star);
    star.Type("hello");
    // Two ticks on: up twice, or turned.
    EXPECT_TRUE(star.WaitFor([&] {
        const auto now = VisibleStar(star);
        return now.first != before.first || now.second <= before.second - 2;
    })) << star.ScreenText();
    const auto after = VisibleStar(star);
    EXPECT_EQ(after.first, before.first);
    EXPECT_LT(after.second, before.second);
    EXPECT_EQ(star.ScreenText().find_first_not_of(". *\n"), std::string::npos) << star.ScreenText();

    // Reversing takes the star back over its own track.
    const int reversedAt = after.second;
    star.Type(kDown);
    ASSERT_TRUE(star.WaitFor([&] {
        return StarWhere(star, [&](int, int r) { return r >= reversedAt + 2; });
    })) << star.ScreenText();
    EXPECT_EQ(VisibleStar(star).first, before.first);
    EndWithEsc(star, kEndTimeout);
    // Wine's console puts the terminal's settings back as it ends, just after star.
    EXPECT_TRUE(star.WaitFor([&] { return SameSettings(star.Settings(), star.SettingsBefore()); }));
}

TEST_P(StarConsoleTest, EscFinishesItsTickThenTheNewlineAndThePausePromptBelow) {
    StarSession star(Options());
    ASSERT_TRUE(StartedUp(star)) << star.ScreenText();
    star.Type(kRight);
    ASSERT_TRUE(star.WaitForStarAt(41, 12));
    const auto seen = std::chrono::steady_clock::now();
    star.Type(kEsc);
    ASSERT_TRUE(star.WaitFor([&] { return star.Row(13).starts_with(Prompt()); }))
        << star.ScreenText();
    // The tick that took Esc still moved the star.
    const auto ticks = (std::chrono::steady_clock::now() - seen) / 250ms;
    EXPECT_GT(star.FindStar().first, 41) << star.ScreenText();
    EXPECT_LE(star.FindStar().first, 43 + ticks) << star.ScreenText();
    EXPECT_EQ(star.FindStar().second, 12);
    // The rest of the prompt's line: as it was; Wine's copy of the screen has it blank, and
    // Wine clears it so.
    const std::string rest = star.Row(13).substr(Prompt().size());
    EXPECT_EQ(rest, std::string(rest.size(), Wine() ? ' ' : '.')) << star.ScreenText();
    star.Type("\x1b[B");  // an arrow is a key too
    if (Wine()) {
        // Wine's pause waits for a key that types a character: an arrow does not end it.
        EXPECT_EQ(star.WaitForExit(1s), -1);
        star.Type("k");
    }
    EXPECT_TRUE(ExitedWith(star.WaitForExit(), 0));
    EXPECT_TRUE(star.Row(14).starts_with("...")) << star.ScreenText();
}

TEST_P(StarConsoleTest, ArrowSplitAcrossReads) {
    if (Wine()) {
        StarSession star(Options());
        ASSERT_TRUE(StartedUp(star)) << star.ScreenText();
        // Wine's console takes an Esc with nothing behind it yet for the Esc key: it does not
        // wait for the rest of a sequence.
        for (const char* part : {"\x1b", "[", "D"}) {
            star.Type(part);
            std::this_thread::sleep_for(100ms);
        }
        ExpectRunEnds(star, kEndTimeout);
        return;
    }
    // Its bytes a few milliseconds apart, well within the time after which an Esc alone is
    // Esc; a machine that stretched a gap beyond it gets another try.
    const bool kept = UntilTimingHeld(5, [&] {
        StarSession star(Options());
        if (!StartedUp(star)) {
            ADD_FAILURE() << star.ScreenText();
            return true;
        }
        for (int i = 0; i < 3; ++i) {
            if (!TypeApart(star, "\x1b[D", 3ms)) {
                return false;
            }
            star.Pump(250ms);  // apart, as keys pressed one by one
        }
        EXPECT_TRUE(star.WaitFor([&] {
            return StarWhere(star, [](int c, int) { return c <= 36; });
        })) << star.ScreenText();
        EXPECT_EQ(star.Row(13).find(Prompt()), std::string::npos) << "taken for Esc";
        EndWithEsc(star, kEndTimeout);
        return true;
    });
    EXPECT_TRUE(kept) << "the machine never typed the bytes close enough together";
}

TEST_P(StarConsoleTest, CtrlCEndsTheRun) {
    StarSession star(Options());
    ASSERT_TRUE(StartedUp(star)) << star.ScreenText();
    star.Type("\x03");
    const int status = star.WaitForExit();
    if (Wine()) {
        // Wine's console reads Ctrl+C as a key and ends the program itself, with code 0.
        EXPECT_TRUE(ExitedWith(status, 0)) << status;
    } else {
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
    }
}

TEST_P(StarConsoleTest, StarOutsideTheWindowComesBack) {
    StarSession star(Options(14, 42));
    ASSERT_TRUE(StartedUp(star)) << star.ScreenText();
    star.Type(kRight);
    ASSERT_TRUE(star.WaitForStarAt(41, 12));
    // Outside: star and eraser went where the cursor was, after the last column, which the
    // terminal wraps to the start of the next row.
    ASSERT_TRUE(star.WaitForStarAt(0, 13)) << star.ScreenText();
    star.Type(kLeft);
    ASSERT_TRUE(star.WaitForStarAt(39, 12)) << star.ScreenText();
    EXPECT_TRUE(star.Row(13).starts_with("* ")) << star.ScreenText();
    EndWithEsc(star, kEndTimeout);
}

INSTANTIATE_TEST_SUITE_P(Builds, StarConsoleTest, testing::Values(NativeStar(), WineStar()),
                         [](const testing::TestParamInfo<ProgramUnderTest>& param) {
                             return param.param.name;
                         });

}  // namespace
