// The terminal's input queue without its reader thread, as a child process has it: the calls
// read the terminal themselves. Fed through a pseudo-terminal standing in as standard input.
#include "platform/terminal/terminal_input.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/pty_stdin.h"

namespace {

class TerminalInputTest : public PtyStdinTest {
protected:
    void TearDown() override {
        DrainQueue();  // the queue outlives the test; leave it empty for the next
        PtyStdinTest::TearDown();
    }

    // The virtual-key codes of all key-downs queued by now, oldest first, taking them.
    std::vector<WORD> DrainQueue() {
        std::vector<WORD> keys;
        while (terminal::PendingInput() > 0) {
            INPUT_RECORD record{};
            terminal::CopyInput(&record, 1, true);
            if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown) {
                keys.push_back(record.Event.KeyEvent.wVirtualKeyCode);
            }
        }
        return keys;
    }
};

TEST_F(TerminalInputTest, EachKeyIsAKeyDownFollowedByAKeyUp) {
    Type("\x1b[Dq");
    ASSERT_EQ(terminal::PendingInput(), 4u);
    INPUT_RECORD records[4]{};
    ASSERT_EQ(terminal::CopyInput(records, 4, false), 4u);
    EXPECT_EQ(terminal::PendingInput(), 4u) << "a peek takes nothing";
    const WORD codes[] = {VK_LEFT, VK_LEFT, 'Q', 'Q'};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(records[i].EventType, KEY_EVENT);
        EXPECT_EQ(records[i].Event.KeyEvent.bKeyDown, i % 2 == 0 ? TRUE : FALSE);
        EXPECT_EQ(records[i].Event.KeyEvent.wVirtualKeyCode, codes[i]);
    }
}

TEST_F(TerminalInputTest, APasteLargerThanTheQueueWaitsInTheTerminalInOrder) {
    // More keys than the queue holds, of different lengths, so that a lost or reordered
    // byte would show.
    const std::string keys[] = {"\x1b[A", "a", "\x1bOB", "\t", "7", "\x1b[1;5C"};
    const WORD codes[] = {VK_UP, 'A', VK_DOWN, VK_TAB, '7', VK_RIGHT};
    std::string paste;
    std::vector<WORD> expected;
    for (int i = 0; i < 600; ++i) {
        paste += keys[i % 6];
        expected.push_back(codes[i % 6]);
    }
    Type(paste);

    EXPECT_LE(terminal::PendingInput(), terminal::kInputQueueCapacity);
    EXPECT_EQ(DrainQueue(), expected);
}

TEST_F(TerminalInputTest, EscHeldBackBrieflyThenTakenAlone) {
    Type("x\x1b");
    ASSERT_EQ(terminal::PendingInput(), 2u) << "only the x: the Esc may begin a sequence";
    std::this_thread::sleep_for(std::chrono::milliseconds(terminal::kSplitKeyHoldMs + 20));
    EXPECT_EQ(DrainQueue(), (std::vector<WORD>{'X', VK_ESCAPE}));
}

TEST_F(TerminalInputTest, ABlockingReadWaitsOutTheHold) {
    Type("\x1b");
    INPUT_RECORD record{};
    ASSERT_EQ(terminal::CopyInput(&record, 1, true), 1u);
    EXPECT_EQ(record.Event.KeyEvent.wVirtualKeyCode, VK_ESCAPE);
}

TEST_F(TerminalInputTest, WaitingOnATerminalThatIsGoneGivesUp) {
    HangUp();
    INPUT_RECORD record{};
    EXPECT_EQ(terminal::CopyInput(&record, 1, true), 0u);
}

}  // namespace
