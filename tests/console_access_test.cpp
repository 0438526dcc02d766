/*
 * Checks PeekKeyDown, ReadKeyDown and PlaceCursor against a simulated console. Each test resets
 * the simulation, sets up a queue or a cursor, calls the function, and then asks the simulation
 * what is left. The simulation is shared by the whole program, so the reset has to come first. Two
 * table-driven suites cover the queue contents and the cursor positions; the single tests cover
 * failed allocation, a console that starts empty, and waiting.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>

#include "console/console_access.h"
#include "platform/simulated/simulated_console.h"

namespace {

using simulated::KeyDown;
using simulated::KeyUp;

// BOOL is an integer, so a record can carry values other than TRUE and FALSE; the queue cases use
// 2 and -1.
INPUT_RECORD KeyDownWithState(WORD key, BOOL down) {
    INPUT_RECORD record = KeyDown(key);
    record.Event.KeyEvent.bKeyDown = down;
    return record;
}

// One record that stands for several presses, as a held key can produce.
INPUT_RECORD HeldKey(WORD key, WORD repeats) {
    INPUT_RECORD record = KeyDown(key);
    record.Event.KeyEvent.wRepeatCount = repeats;
    return record;
}

bool SameCoord(COORD a, COORD b) { return a.X == b.X && a.Y == b.Y; }

// Field by field, in the member its kind names: the padding after the kind, and the rest of
// the union, hold whatever a copy left there. The character as the console's A calls give it.
bool SameRecord(const INPUT_RECORD& x, const INPUT_RECORD& y) {
    // The kinds must match before anything else is read, because the kind says which union member
    // is valid in both records.
    if (x.EventType != y.EventType) {
        return false;
    }
    switch (x.EventType) {
        case KEY_EVENT: {
            const KEY_EVENT_RECORD& a = x.Event.KeyEvent;
            const KEY_EVENT_RECORD& b = y.Event.KeyEvent;
            return a.bKeyDown == b.bKeyDown && a.wRepeatCount == b.wRepeatCount &&
                   a.wVirtualKeyCode == b.wVirtualKeyCode &&
                   a.wVirtualScanCode == b.wVirtualScanCode &&
                   a.uChar.AsciiChar == b.uChar.AsciiChar &&
                   a.dwControlKeyState == b.dwControlKeyState;
        }
        case MOUSE_EVENT: {
            const MOUSE_EVENT_RECORD& a = x.Event.MouseEvent;
            const MOUSE_EVENT_RECORD& b = y.Event.MouseEvent;
            return SameCoord(a.dwMousePosition, b.dwMousePosition) &&
                   a.dwButtonState == b.dwButtonState &&
                   a.dwControlKeyState == b.dwControlKeyState && a.dwEventFlags == b.dwEventFlags;
        }
        case WINDOW_BUFFER_SIZE_EVENT:
            return SameCoord(x.Event.WindowBufferSizeEvent.dwSize,
                             y.Event.WindowBufferSizeEvent.dwSize);
        case MENU_EVENT:
            return x.Event.MenuEvent.dwCommandId == y.Event.MenuEvent.dwCommandId;
        case FOCUS_EVENT:
            return x.Event.FocusEvent.bSetFocus == y.Event.FocusEvent.bSetFocus;
        default:
            return false;  // no kind the console makes: nothing to tell it by
    }
}

bool SameRecords(const std::vector<INPUT_RECORD>& a, const std::vector<INPUT_RECORD>& b) {
    // With both ends given, sequences of different length compare unequal, so a record lost or
    // added fails the check too.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), SameRecord);
}

// One starting queue and what the two calls should make of it. With `peeked` 0 no key down is
// expected, the read is skipped, and `leftAfterRead` is not looked at.
struct QueueCase {
    const char* name;
    std::vector<INPUT_RECORD> queue;
    WORD peeked;                // what PeekKeyDown reports, and ReadKeyDown then takes
    std::size_t leftAfterRead;  // records still queued after that ReadKeyDown

    // Found by GoogleTest when it prints a parameter, so a failure shows the case's name instead
    // of raw bytes.
    friend void PrintTo(const QueueCase& c, std::ostream* os) { *os << c.name; }
};

class KeyQueueTest : public testing::TestWithParam<QueueCase> {
protected:
    void SetUp() override {
        simulated::Reset({});
        for (const auto& record : GetParam().queue) {
            // Due at time 0, so the queue is full before the first peek.
            simulated::QueueInput(0, record);
        }
    }
};

TEST_P(KeyQueueTest, PeekReportsTheOldestKeyDownAndReadStopsThere) {
    const QueueCase& c = GetParam();
    // A copy, so the calls below cannot change what they are compared with.
    const auto before = simulated::PendingInput();
    EXPECT_EQ(PeekKeyDown(), c.peeked);
    EXPECT_TRUE(SameRecords(simulated::PendingInput(), before)) << "the peek took input";
    // ReadKeyDown waits for a key down, and in these cases none is coming.
    if (c.peeked == 0) {
        return;
    }
    EXPECT_EQ(ReadKeyDown(), c.peeked);
    const auto after = simulated::PendingInput();
    ASSERT_EQ(after.size(), c.leftAfterRead);
    // What remains must be the tail of the old queue. SeveralKeyDowns starts with four records and
    // leaves three: the release of Left, then Right and Escape.
    EXPECT_TRUE(SameRecords(
        after, {before.end() - static_cast<std::ptrdiff_t>(c.leftAfterRead), before.end()}))
        << "later records must stay, in order";
}

// A key down counts when its flag is exactly 1 and its key code is not 0, since 0 is the answer
// for no key. So in KeyDownMustBeExactlyOne the flags 2 and -1 are passed over, Down is reported,
// and the read leaves nothing. In OtherKindsBeforeAKey the fifth of six records is the key, so one
// stays. A repeat count does not split a record: taking the Right held for 5 leaves the one held
// for 3.
INSTANTIATE_TEST_SUITE_P(
    Queues, KeyQueueTest,
    testing::Values(
        QueueCase{"Empty", {}, 0, 0},
        QueueCase{"OnlyKeyUpAndMouse",
                  {KeyUp(VK_LEFT), simulated::MouseMove(1, 2), KeyUp(VK_ESCAPE)},
                  0,
                  0},
        QueueCase{"OtherKindsBeforeAKey",
                  {simulated::Focus(false), simulated::WindowSize(90, 30), simulated::Menu(1),
                   KeyUp('Q'), KeyDown(VK_UP), KeyUp(VK_UP)},
                  VK_UP,
                  1},
        QueueCase{"SeveralKeyDowns",
                  {KeyDown(VK_LEFT), KeyUp(VK_LEFT), KeyDown(VK_RIGHT), KeyDown(VK_ESCAPE)},
                  VK_LEFT,
                  3},
        QueueCase{"KeyDownMustBeExactlyOne",
                  {KeyDownWithState(VK_LEFT, 2), KeyDownWithState(VK_UP, -1), KeyDown(VK_DOWN)},
                  VK_DOWN,
                  0},
        QueueCase{"KeyDownWithoutCodeIsPassedOver",
                  {KeyDown(0, 'e'), KeyDown(0), KeyDown(VK_ESCAPE), KeyDown(VK_UP)},
                  VK_ESCAPE,
                  1},
        QueueCase{
            "RepeatedKeyIsOneRecord", {HeldKey(VK_RIGHT, 5), HeldKey(VK_RIGHT, 3)}, VK_RIGHT, 1}),
    [](const testing::TestParamInfo<QueueCase>& param) { return param.param.name; });

// In Linux's mode 1 the kernel grants memory without checking that it has it. If the file cannot
// be read, the answer is false and the test runs.
bool OvercommitsAnything() {
    std::ifstream mode("/proc/sys/vm/overcommit_memory");
    int value = 0;
    return (mode >> value) && value == 1;
}

TEST(PeekKeyDown, WithoutRoomForTheSnapshotReportsNothingAndKeepsTheQueue) {
    if (OvercommitsAnything()) {
        GTEST_SKIP() << "this machine grants any allocation, so no snapshot can fail";
    }
    simulated::Reset({});
    simulated::QueueInput(0, KeyDown(VK_UP));
    // The count reported is far larger than the one record queued, so the room asked for by the
    // peek cannot be had. The last peek below expects a normal count again.
    simulated::ReportHugeInputCount();
    const auto before = simulated::PendingInput();
    EXPECT_EQ(PeekKeyDown(), 0);
    EXPECT_TRUE(SameRecords(simulated::PendingInput(), before));
    EXPECT_EQ(PeekKeyDown(), VK_UP);  // the next tick sees the key
}

TEST(PeekKeyDown, PeeksEvenWhenNothingIsCountedSoThatAConsoleStartsReading) {
    simulated::Reset({.fillsOnceFirstPeekedOrRead = true});
    simulated::QueueInput(0, KeyUp(VK_LEFT));
    simulated::QueueInput(0, KeyDown(VK_UP));
    EXPECT_EQ(PeekKeyDown(), 0);  // counted 0: the peek that starts the console finds nothing
    EXPECT_EQ(PeekKeyDown(), VK_UP);
    // Both records are still there, the release in front included: neither peek took anything.
    EXPECT_EQ(simulated::PendingInput().size(), 2u);
}

// The times are on the simulated clock. The release due at 100 does not end the wait; the key down
// at 500 does, and the clock stands at exactly 500 afterwards. The release is gone as well,
// because the read takes the records it passes over.
TEST(ReadKeyDown, WaitsForTheNextKeyDown) {
    simulated::Reset({});
    simulated::QueueInput(100, KeyUp(VK_UP));
    simulated::QueueInput(500, KeyDown(VK_DOWN));
    EXPECT_EQ(ReadKeyDown(), VK_DOWN);
    EXPECT_EQ(simulated::NowMs(), 500);
    EXPECT_TRUE(simulated::PendingInput().empty());
}

// The positions are 32 bits wide while a COORD holds 16, so a case can ask for more than the
// console call can carry.
struct PlacementCase {
    const char* name;
    std::int32_t column;
    std::int32_t row;
    bool accepted;
    COORD cursor;  // where the cursor is afterwards; it starts at (3, 4)

    friend void PrintTo(const PlacementCase& c, std::ostream* os) { *os << c.name; }
};

class PlaceCursorTest : public testing::TestWithParam<PlacementCase> {};

TEST_P(PlaceCursorTest, UsesTheLow16BitsAndLeavesARefusedCursorWhereItWas) {
    const PlacementCase& c = GetParam();
    simulated::Reset({.width = 80, .height = 25});
    // Gives the cursor a known place that no accepted case uses, so a refused move can be told
    // from one to the top left.
    PlaceCursor(3, 4);
    PlaceCursor(c.column, c.row);
    // The last event belongs to the second placement, the one under test.
    EXPECT_EQ(simulated::Events().back().succeeded, c.accepted);
    EXPECT_EQ(simulated::Cursor().X, c.cursor.X);
    EXPECT_EQ(simulated::Cursor().Y, c.cursor.Y);
}

// The window is 80 by 25, so the last cell is (79, 24). 65536 + 5 keeps 5 in its low 16 bits and
// is accepted as column 5; -65536 + 2 likewise becomes row 2. 32768 fits 16 bits only as -32768,
// which is refused like any other negative column.
INSTANTIATE_TEST_SUITE_P(
    Cells, PlaceCursorTest,
    testing::Values(PlacementCase{"TopLeft", 0, 0, true, {0, 0}},
                    PlacementCase{"BottomRight", 79, 24, true, {79, 24}},
                    PlacementCase{"PastTheWidth", 80, 0, false, {3, 4}},
                    PlacementCase{"PastTheHeight", 0, 25, false, {3, 4}},
                    PlacementCase{"NegativeColumn", -1, 0, false, {3, 4}},
                    PlacementCase{"NegativeRow", 0, -1, false, {3, 4}},
                    PlacementCase{"MostNegative16Bit", -32768, 5, false, {3, 4}},
                    PlacementCase{"ColumnPlus65536", 65536 + 5, 7, true, {5, 7}},
                    PlacementCase{"RowMinus65536", 9, -65536 + 2, true, {9, 2}},
                    PlacementCase{"Column32768IsNegative", 32768, 0, false, {3, 4}}),
    [](const testing::TestParamInfo<PlacementCase>& param) { return param.param.name; });

}  // namespace
