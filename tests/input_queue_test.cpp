// The console's bounded input queue: when full, only records that no key operation can report
// make way, and what stays keeps its order; past what the console shows, records are kept
// behind in order, up to a bound of their own.
#include "platform/terminal/keys/input_queue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using terminal::InputQueue;

// One record per letter: 'K' a key press with a code, 'u' a release, 'z' a press without a
// code, 'w' a window size. The record's code (or width) numbers it, so order shows.
INPUT_RECORD Record(char kind, WORD number) {
    INPUT_RECORD record{};
    record.EventType = kind == 'w' ? WINDOW_BUFFER_SIZE_EVENT : KEY_EVENT;
    record.Event.KeyEvent.bKeyDown = kind == 'K' || kind == 'z' ? TRUE : FALSE;
    record.Event.KeyEvent.wVirtualKeyCode = kind == 'z' ? 0 : number;
    record.Event.KeyEvent.uChar.AsciiChar = static_cast<CHAR>(number);
    if (kind == 'w') {
        record.Event.WindowBufferSizeEvent.dwSize = {static_cast<SHORT>(number), 1};
    }
    return record;
}

// The kind of the record at `index` as its letter.
char Kinds(const std::vector<INPUT_RECORD>& records, std::size_t index) {
    const INPUT_RECORD& r = records[index];
    return r.EventType == WINDOW_BUFFER_SIZE_EVENT ? 'w'
           : !r.Event.KeyEvent.bKeyDown            ? 'u'
           : r.Event.KeyEvent.wVirtualKeyCode == 0 ? 'z'
                                                   : 'K';
}

// The kinds of records the console shows, oldest first, as letters.
std::string Kinds(InputQueue& queue) {
    std::vector<INPUT_RECORD> records(queue.Size());
    queue.Copy(records.data(), records.size(), false);
    std::string kinds;
    for (std::size_t i = 0; i < records.size(); ++i) {
        kinds += Kinds(records, i);
    }
    return kinds;
}

struct FullQueueCase {
    const char* name;
    std::string filling;  // repeated to the queue's capacity
    char pushed;
    bool accepted;
    std::string front;  // the oldest kinds afterwards
    std::size_t size;   // records afterwards
    friend void PrintTo(const FullQueueCase& c, std::ostream* os) { *os << c.name; }
};

class FullQueueTest : public testing::TestWithParam<FullQueueCase> {};

TEST_P(FullQueueTest, MakesWayOnlyForWhatCanBeReported) {
    const FullQueueCase& c = GetParam();
    InputQueue queue;
    for (std::size_t i = 0; i < InputQueue::kCapacity; ++i) {
        ASSERT_TRUE(queue.Push(Record(c.filling[i % c.filling.size()], 1)));
    }
    ASSERT_EQ(queue.Size(), InputQueue::kCapacity);
    EXPECT_EQ(queue.Push(Record(c.pushed, 2)), c.accepted);
    EXPECT_EQ(queue.Size(), c.size);
    EXPECT_TRUE(Kinds(queue).starts_with(c.front)) << Kinds(queue).substr(0, 20);
}

constexpr std::size_t kFull = InputQueue::kCapacity;

INSTANTIATE_TEST_SUITE_P(
    Pushes, FullQueueTest,
    testing::Values(
        // A key kept down, or a paste: nothing may be dropped, so the next key is kept behind.
        FullQueueCase{"KeysOnlyKeepAKeyBehind", "K", 'K', true, "KKKK", kFull},
        FullQueueCase{"KeysOnlyDropARelease", "K", 'u', true, "KKKK", kFull},
        // Characters without a code, releases and resizes never keep a key out.
        FullQueueCase{"CodelessPressesMakeWay", "z", 'K', true, "K", 1},
        FullQueueCase{"ResizesMakeWay", "w", 'K', true, "K", 1},
        FullQueueCase{"PressesAndReleasesKeepThePresses", "Ku", 'K', true, "KKK", kFull / 2 + 1},
        FullQueueCase{"AResizeIntoAQueueOfKeysIsDropped", "K", 'w', true, "KKK", kFull}),
    [](const testing::TestParamInfo<FullQueueCase>& param) { return param.param.name; });

TEST(InputQueue, MakingWayKeepsTheKeysInOrder) {
    InputQueue queue;
    WORD next = 1;
    for (std::size_t i = 0; i < InputQueue::kCapacity; ++i) {
        ASSERT_TRUE(queue.Push(i % 3 == 0 ? Record('K', next++) : Record('u', 0)));
    }
    ASSERT_TRUE(queue.Push(Record('K', next++)));
    std::vector<INPUT_RECORD> records(queue.Size());
    ASSERT_EQ(queue.Copy(records.data(), records.size(), true), records.size());
    ASSERT_EQ(records.size(), static_cast<std::size_t>(next - 1));
    for (std::size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i].Event.KeyEvent.wVirtualKeyCode, i + 1);
    }
    EXPECT_EQ(queue.Size(), 0u);
}

// Fills every record the queue keeps with key presses, numbered from 1.
void FillWithKeyPresses(InputQueue& queue) {
    for (std::size_t i = 0; i < InputQueue::kCapacity + InputQueue::kBacklogCapacity; ++i) {
        ASSERT_TRUE(queue.Push(Record('K', static_cast<WORD>(i + 1))));
    }
}

TEST(InputQueue, OnceAllItKeepsIsKeysAKeyMustWait) {
    InputQueue queue;
    FillWithKeyPresses(queue);
    EXPECT_TRUE(queue.Full());
    EXPECT_FALSE(queue.Push(Record('K', 1)));
    EXPECT_TRUE(queue.Push(Record('u', 1))) << "dropped, and counts as added";
    EXPECT_TRUE(queue.Push(Record('w', 1)));
    EXPECT_EQ(queue.Size(), InputQueue::kCapacity);
    INPUT_RECORD first{};
    queue.Copy(&first, 1, true);
    EXPECT_TRUE(queue.Push(Record('K', 1))) << "the room taken is room again";
}

TEST(InputQueue, RecordsBehindMoveUpInOrderAsTheFrontIsTaken) {
    InputQueue queue;
    FillWithKeyPresses(queue);
    std::vector<INPUT_RECORD> taken(100);
    WORD next = 1;
    while (queue.Size() > 0) {
        EXPECT_LE(queue.Size(), InputQueue::kCapacity);
        const std::size_t count = queue.Copy(taken.data(), taken.size(), true);
        for (std::size_t i = 0; i < count; ++i) {
            ASSERT_EQ(taken[i].Event.KeyEvent.wVirtualKeyCode, next++);
        }
    }
    EXPECT_EQ(next - 1U, InputQueue::kCapacity + InputQueue::kBacklogCapacity);
}

// Behind the console's records, a full queue makes way too: releases go, presses stay.
TEST(InputQueue, ReleasesBehindMakeWayOnceAllIsInUse) {
    InputQueue queue;
    WORD next = 1;
    while (!queue.Full()) {
        ASSERT_TRUE(queue.Push(Record('K', next++)));
        ASSERT_TRUE(queue.Push(Record('u', 0)));
    }
    ASSERT_TRUE(queue.Push(Record('K', next++)));
    std::vector<INPUT_RECORD> records(InputQueue::kCapacity);
    WORD expected = 1;
    while (queue.Size() > 0) {
        const std::size_t count = queue.Copy(records.data(), records.size(), true);
        for (std::size_t i = 0; i < count; ++i) {
            ASSERT_EQ(Kinds(records, i), 'K');
            ASSERT_EQ(records[i].Event.KeyEvent.wVirtualKeyCode, expected++);
        }
    }
    EXPECT_EQ(expected, next);
}

struct NextKeyCase {
    const char* name;
    std::string records;  // kinds, oldest first, numbered from 1
    WORD code;
    friend void PrintTo(const NextKeyCase& c, std::ostream* os) { *os << c.name; }
};

class NextKeyCodeTest : public testing::TestWithParam<NextKeyCase> {};

TEST_P(NextKeyCodeTest, IsTheOldestReportableRecords) {
    const NextKeyCase& c = GetParam();
    InputQueue queue;
    WORD number = 1;
    for (char kind : c.records) {
        ASSERT_TRUE(queue.Push(Record(kind, number++)));
    }
    EXPECT_EQ(queue.NextKeyCode(), c.code);
}

INSTANTIATE_TEST_SUITE_P(
    Records, NextKeyCodeTest,
    testing::Values(NextKeyCase{"Empty", "", 0}, NextKeyCase{"NothingReportable", "uzw", 0},
                    NextKeyCase{"PastTheOthers", "uzwKK", 4}, NextKeyCase{"TheOldest", "KuK", 1},
                    NextKeyCase{"AfterAQueueOfReleases",
                                std::string(InputQueue::kCapacity, 'u') + "K",
                                InputQueue::kCapacity + 1}),
    [](const testing::TestParamInfo<NextKeyCase>& param) { return param.param.name; });

TEST(InputQueue, TakingWrapsAroundTheRing) {
    InputQueue queue;
    for (WORD round = 0; round < 3; ++round) {
        for (std::size_t i = 0; i < InputQueue::kCapacity - 1; ++i) {
            ASSERT_TRUE(queue.Push(Record('K', static_cast<WORD>(i + 1))));
        }
        INPUT_RECORD first{};
        ASSERT_EQ(queue.Copy(&first, 1, true), 1u);
        EXPECT_EQ(first.Event.KeyEvent.wVirtualKeyCode, 1);
        std::vector<INPUT_RECORD> rest(queue.Size());
        queue.Copy(rest.data(), rest.size(), true);
        EXPECT_EQ(rest.back().Event.KeyEvent.wVirtualKeyCode, InputQueue::kCapacity - 1);
    }
}

}  // namespace
