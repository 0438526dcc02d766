// The console's bounded input queue: when full, only records that no key operation can report
// make way, and what stays keeps its order.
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

// The kinds of records the queue holds, oldest first, as letters.
std::string Kinds(InputQueue& queue) {
    std::vector<INPUT_RECORD> records(queue.Size());
    queue.Copy(records.data(), records.size(), false);
    std::string kinds;
    for (const auto& r : records) {
        kinds += r.EventType == WINDOW_BUFFER_SIZE_EVENT ? 'w'
                 : !r.Event.KeyEvent.bKeyDown            ? 'u'
                 : r.Event.KeyEvent.wVirtualKeyCode == 0 ? 'z'
                                                         : 'K';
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
    ASSERT_TRUE(queue.Full());
    EXPECT_EQ(queue.Push(Record(c.pushed, 2)), c.accepted);
    EXPECT_EQ(queue.Size(), c.size);
    EXPECT_TRUE(Kinds(queue).starts_with(c.front)) << Kinds(queue).substr(0, 20);
}

constexpr std::size_t kFull = InputQueue::kCapacity;

INSTANTIATE_TEST_SUITE_P(
    Pushes, FullQueueTest,
    testing::Values(
        // A held key, or a paste: nothing may be dropped, so the next key waits.
        FullQueueCase{"KeysOnlyRefuseAKey", "K", 'K', false, "KKKK", kFull},
        FullQueueCase{"KeysOnlyDropARelease", "K", 'u', true, "KKKK", kFull},
        // Characters without a code, releases and resizes never hold a key out.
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
