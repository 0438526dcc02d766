#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "steering_test_support.h"

namespace {

using simulated::EventKind;

INPUT_RECORD Down(WORD key) { return simulated::KeyDown(key); }

std::vector<Cell> Repeat(Cell cell, std::size_t times) { return std::vector<Cell>(times, cell); }

// Ticks start at 0, 250, 500, ... ms; input queued at a time is acted on by the first tick
// that starts at or after it.
struct PathCase {
    const char* name;
    std::vector<ScriptedInput> input;
    std::vector<Cell> path;  // the first star, then the star of each tick

    friend void PrintTo(const PathCase& c, std::ostream* os) { *os << c.name; }
};

class StarPathTest : public testing::TestWithParam<PathCase> {};

// A run's events in its three parts: the first star, each tick, and the end.
struct RunParts {
    std::vector<simulated::Event> first;
    std::vector<std::vector<simulated::Event>> ticks;
    std::vector<simulated::Event> end;
};

// A tick begins where the star's cell is placed to be erased; the end begins at the newline.
RunParts CutIntoParts(const std::vector<simulated::Event>& events) {
    RunParts parts;
    std::vector<simulated::Event>* part = &parts.first;
    for (std::size_t i = 0; i < events.size(); ++i) {
        const bool erases = i + 1 < events.size() && events[i + 1].text == " ";
        if (events[i].text == "\r\n") {
            part = &parts.end;
        } else if (events[i].kind == EventKind::Place && erases && part != &parts.end) {
            part = &parts.ticks.emplace_back();
        }
        part->push_back(events[i]);
    }
    return parts;
}

std::vector<EventKind> KindsOf(const std::vector<simulated::Event>& events) {
    std::vector<EventKind> kinds;
    kinds.reserve(events.size());
    for (const auto& event : events) {
        kinds.push_back(event.kind);
    }
    return kinds;
}

TEST_P(StarPathTest, DrawsTheStarAlongItsPath) {
    const PathCase& c = GetParam();
    ASSERT_EQ(RunScript({}, c.input), 0);
    EXPECT_EQ(StarPath(), c.path);

    // Every tick erases the star's cell, then draws the star, in that order; the run ends
    // with the newline, one flush and "pause".
    const RunParts parts = CutIntoParts(simulated::Events());
    using enum EventKind;
    EXPECT_EQ(KindsOf(parts.first), (std::vector{Place, Write}));
    ASSERT_EQ(parts.ticks.size(), c.path.size() - 1);
    for (std::size_t tick = 0; tick < parts.ticks.size(); ++tick) {
        const auto& events = parts.ticks[tick];
        ASSERT_EQ(KindsOf(events), (std::vector{Place, Write, Place, Write})) << "tick " << tick;
        EXPECT_EQ((Cell{events[0].cell.X, events[0].cell.Y}), c.path[tick]) << "tick " << tick;
        EXPECT_EQ(events[3].text, "*") << "tick " << tick;
        EXPECT_EQ(events[0].atMs, static_cast<std::int64_t>(250 * tick)) << "tick " << tick;
    }
    ASSERT_EQ(KindsOf(parts.end), (std::vector{Write, Flush, System}));
    EXPECT_EQ(parts.end[2].text, "pause");
    // The last tick is waited out before the run ends.
    EXPECT_GE(parts.end[0].atMs, static_cast<std::int64_t>(250 * (c.path.size() - 1)));
}

const Cell kStart{40, 12};

INSTANTIATE_TEST_SUITE_P(
    Runs, StarPathTest,
    testing::Values(
        PathCase{"EscBeforeAnyKey", {{0, Down(VK_ESCAPE)}}, Repeat(kStart, 2)},
        PathCase{"NoKeyForThreeTicks", {{600, Down(VK_ESCAPE)}}, Repeat(kStart, 5)},
        PathCase{"EscWhileMovingRight",
                 {{0, Down(VK_RIGHT)}, {300, Down(VK_ESCAPE)}},
                 {kStart, {41, 12}, {42, 12}, {43, 12}}},
        PathCase{"EachArrowSteers",
                 {{0, Down(VK_UP)},
                  {300, Down(VK_LEFT)},
                  {550, Down(VK_DOWN)},
                  {800, Down(VK_RIGHT)},
                  {1050, Down(VK_ESCAPE)}},
                 {kStart, {40, 11}, {40, 10}, {39, 10}, {39, 11}, {40, 11}, {41, 11}}},
        PathCase{"TwoKeysInOneTickTakeOneTickEach",
                 {{10, Down(VK_UP)}, {20, Down(VK_LEFT)}, {30, Down(VK_ESCAPE)}},
                 {kStart, kStart, {40, 11}, {39, 11}, {38, 11}}},
        PathCase{"HeldKeyBacklogDelaysEsc",
                 {{10, Down(VK_DOWN)},
                  {40, Down(VK_DOWN)},
                  {70, Down(VK_DOWN)},
                  {100, Down(VK_DOWN)},
                  {130, Down(VK_ESCAPE)}},
                 {kStart, kStart, {40, 13}, {40, 14}, {40, 15}, {40, 16}, {40, 17}}},
        PathCase{
            "OtherKeysKeepTheHeading",
            {{0, Down(VK_RIGHT)}, {300, Down('A')}, {310, Down(VK_SPACE)}, {800, Down(VK_ESCAPE)}},
            {kStart, {41, 12}, {42, 12}, {43, 12}, {44, 12}, {45, 12}}},
        PathCase{"ReversalTurnsInTheSameTick",
                 {{0, Down(VK_RIGHT)}, {300, Down(VK_LEFT)}, {550, Down(VK_ESCAPE)}},
                 {kStart, {41, 12}, {42, 12}, {41, 12}, {40, 12}}},
        PathCase{"OnlyKeyDownsCount",
                 {{10, simulated::KeyUp(VK_LEFT)},
                  {10, simulated::MouseMove(3, 4)},
                  {10, simulated::WindowSize(100, 30)},
                  {10, simulated::Focus(true)},
                  {10, simulated::Menu(7)},
                  {260, Down(VK_UP)},
                  {300, simulated::KeyUp(VK_UP)},
                  {510, Down(VK_ESCAPE)}},
                 {kStart, kStart, kStart, {40, 11}, {40, 10}}},
        PathCase{"KeyWithoutCodeDoesNotHoldBackEsc",
                 {{0, Down(VK_RIGHT)}, {300, Down(0)}, {310, Down(VK_ESCAPE)}},
                 {kStart, {41, 12}, {42, 12}, {43, 12}}}),
    [](const testing::TestParamInfo<PathCase>& param) { return param.param.name; });

TEST(StarRun, SteersAndEndsOverAConsoleThatCountsNothingUntilPeeked) {
    simulated::Setup wineLike{.timeLimitMs = 10'000, .fillsOnceFirstPeekedOrRead = true};
    ASSERT_EQ(
        RunScript(wineLike, {{100, Down(VK_RIGHT)}, {600, Down(VK_UP)}, {1100, Down(VK_ESCAPE)}}),
        0);
    EXPECT_EQ(StarPath(),
              (std::vector<Cell>{kStart, kStart, {41, 12}, {42, 12}, {42, 11}, {42, 10}, {42, 9}}));
}

TEST(StarRun, PassedOverCellsHoldSpacesAndTheRestIsUntouched) {
    simulated::Setup setup;
    setup.screen.assign(25, std::string(80, '.'));
    ASSERT_EQ(RunScript(setup, {{0, Down(VK_RIGHT)}, {200, Down(VK_DOWN)}, {300, Down(VK_ESCAPE)}}),
              0);
    // Right to 41, down to row 13, then 14; Esc leaves the newline after the star.
    std::vector<std::string> expected(25, std::string(80, '.'));
    expected[12][40] = ' ';
    expected[12][41] = ' ';
    expected[13][41] = ' ';
    expected[14][41] = '*';
    EXPECT_EQ(simulated::Screen(), expected);
    // "pause" starts at the beginning of the line below the star.
    EXPECT_EQ(simulated::Cursor().X, 0);
    EXPECT_EQ(simulated::Cursor().Y, 15);
}

TEST(StarRun, StarBeyondTheRightEdgeIsWrittenAtTheCursorUntilItComesBack) {
    simulated::Setup setup{.width = 42, .height = 20};
    setup.screen.assign(20, std::string(42, '.'));
    ASSERT_EQ(RunScript(setup, {{0, Down(VK_RIGHT)}, {600, Down(VK_LEFT)}, {800, Down(VK_ESCAPE)}}),
              0);
    std::vector<std::string> expected(20, std::string(42, '.'));
    expected[12][40] = ' ';
    expected[12][41] = '*';  // back inside: drawn at its own cell in the last column
    // Outside the buffer the placements were refused, so star and eraser followed the
    // cursor, which had wrapped to the next row after the last column.
    expected[13].replace(0, 6, "* * * ");
    EXPECT_EQ(simulated::Screen(), expected);
    EXPECT_EQ(StarPath(),
              (std::vector<Cell>{{40, 12}, {41, 12}, {42, 12}, {43, 12}, {42, 12}, {41, 12}}));
}

struct EdgeCase {
    const char* name;
    WORD out;
    WORD back;
    int firstTickOutside;  // the tick whose star is the first outside the 80x25 buffer

    friend void PrintTo(const EdgeCase& c, std::ostream* os) { *os << c.name; }
};

class EdgeTest : public testing::TestWithParam<EdgeCase> {};

TEST_P(EdgeTest, PlacementsOutsideAreRefusedAndTheStarReturns) {
    const EdgeCase& c = GetParam();
    // Turn back in the second tick outside; Esc once the star is inside again.
    const std::int64_t turn = 250 * (c.firstTickOutside + 1) + 10;
    ASSERT_EQ(
        RunScript({}, {{0, Down(c.out)}, {turn, Down(c.back)}, {turn + 500, Down(VK_ESCAPE)}}), 0);
    const auto path = StarPath();
    int refused = 0;
    for (const auto& place : EventsOf(EventKind::Place)) {
        const bool inside =
            place.cell.X >= 0 && place.cell.X < 80 && place.cell.Y >= 0 && place.cell.Y < 25;
        EXPECT_EQ(place.succeeded, inside);
        refused += inside ? 0 : 1;
    }
    // Out: star, eraser, star; turning: eraser, star; back in: eraser.
    EXPECT_EQ(refused, 6);
    const Cell last = path.back();
    ASSERT_TRUE(last.column >= 0 && last.column < 80 && last.row >= 0 && last.row < 25);
    EXPECT_EQ(simulated::Row(last.row)[static_cast<std::size_t>(last.column)], '*');
}

INSTANTIATE_TEST_SUITE_P(Edges, EdgeTest,
                         testing::Values(EdgeCase{"Left", VK_LEFT, VK_RIGHT, 40},
                                         EdgeCase{"Top", VK_UP, VK_DOWN, 12},
                                         EdgeCase{"Right", VK_RIGHT, VK_LEFT, 39},
                                         EdgeCase{"Bottom", VK_DOWN, VK_UP, 12}),
                         [](const testing::TestParamInfo<EdgeCase>& param) {
                             return param.param.name;
                         });

std::vector<std::int64_t> TickStarts() {
    std::vector<std::int64_t> starts;
    const auto places = EventsOf(EventKind::Place);
    for (std::size_t i = 1; i < places.size(); i += 2) {
        starts.push_back(places[i].atMs);
    }
    return starts;
}

TEST(StarRun, TickSlowerThanItsLengthEndsAtOnceAndIsNotMadeUp) {
    simulated::Reset({});
    simulated::SlowWrite(4, 400);  // the star of the second tick
    simulated::QueueInput(900, Down(VK_ESCAPE));
    ASSERT_EQ(RunStar(), 0);
    EXPECT_EQ(TickStarts(), (std::vector<std::int64_t>{0, 250, 650, 900}));
}

TEST(StarRun, TicksLastTheSameAcrossTheClockWrap) {
    for (DWORD start : {0xFFFFFFFFu - 300, 0xFFFFFFFFu - 100, 0xFFFFFFFFu}) {
        simulated::Reset({.clockStart = start});
        simulated::QueueInput(1000, Down(VK_ESCAPE));
        ASSERT_EQ(RunStar(), 0);
        EXPECT_EQ(TickStarts(), (std::vector<std::int64_t>{0, 250, 500, 750, 1000}))
            << "clock starting at " << start;
    }
}

TEST(StarRun, NoInterpreterStillEndsWithZero) {
    ASSERT_EQ(RunScript({.systemResult = -1}, {{0, Down(VK_ESCAPE)}}), 0);
    const auto& events = simulated::Events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().kind, EventKind::System);
    EXPECT_EQ(events.back().text, "pause");
}

TEST(StarRun, FailedOutputSkipsEveryLaterWriteAndTheFlush) {
    simulated::Reset({});
    simulated::FailWritesFrom(3);  // the second tick's eraser
    simulated::QueueInput(0, Down(VK_RIGHT));
    simulated::QueueInput(300, Down(VK_ESCAPE));
    ASSERT_EQ(RunStar(), 0);
    const auto writes = EventsOf(EventKind::Write);
    ASSERT_EQ(writes.size(), 4u);
    EXPECT_FALSE(writes[3].succeeded);
    EXPECT_TRUE(EventsOf(EventKind::Flush).empty());
    ASSERT_EQ(EventsOf(EventKind::System).size(), 1u);
    // The ticks still ran: two more, each placing twice.
    EXPECT_EQ(EventsOf(EventKind::Place).size(), 1u + 2 * 3);
    EXPECT_EQ(simulated::Row(12)[41], '*');  // the failed eraser never reached the screen
}

TEST(Step, WrapsAroundAtTheIntegerRange) {
    EXPECT_EQ(StepFrom({INT32_MAX, 0}, Heading::Right), (Cell{INT32_MIN, 0}));
    EXPECT_EQ(StepFrom({INT32_MIN, 0}, Heading::Left), (Cell{INT32_MAX, 0}));
    EXPECT_EQ(StepFrom({0, INT32_MIN}, Heading::Up), (Cell{0, INT32_MAX}));
    EXPECT_EQ(StepFrom({0, INT32_MAX}, Heading::Down), (Cell{0, INT32_MIN}));
}

}  // namespace
