#include <gtest/gtest.h>

#include <iostream>

#include "platform/simulated/simulated_console.h"

namespace {

// The tests read the program's screen through this model, so it must behave as a console:
// writes advance the cursor, wrap after the last column and scroll after the last row.
TEST(SimulatedConsole, WritesWrapAtTheRightEdgeAndScrollAtTheBottom) {
    simulated::Reset({.width = 4, .height = 3, .screen = {"abcd", "efgh", "ijkl"}});
    SetConsoleCursorPosition(GetStdHandle(STD_OUTPUT_HANDLE), COORD{2, 1});
    std::cout << "XYZ";
    EXPECT_EQ(simulated::Screen(), (std::vector<std::string>{"abcd", "efXY", "Zjkl"}));
    SetConsoleCursorPosition(GetStdHandle(STD_OUTPUT_HANDLE), COORD{3, 2});
    std::cout << "W";  // the last cell: the buffer scrolls to give the cursor a row
    EXPECT_EQ(simulated::Screen(), (std::vector<std::string>{"efXY", "ZjkW", "    "}));
    EXPECT_EQ(simulated::Cursor().X, 0);
    EXPECT_EQ(simulated::Cursor().Y, 2);
    std::cout << '\n';
    EXPECT_EQ(simulated::Screen(), (std::vector<std::string>{"ZjkW", "    ", "    "}));
    EXPECT_EQ(simulated::Cursor().Y, 2);
}

TEST(SimulatedConsole, EveryInsertionIsOneWriteAndNewlineIsCarriageReturnLineFeed) {
    simulated::Reset({});
    std::cout << '*' << " "
              << "ab\ncd";
    std::vector<std::string> writes;
    for (const auto& event : simulated::Events()) {
        writes.push_back(event.text);
    }
    EXPECT_EQ(writes, (std::vector<std::string>{"*", " ", "ab", "\r\n", "cd"}));
}

// A console that counts nothing until it is first peeked, then everything that arrives.
TEST(SimulatedConsole, ConsoleThatFillsOnceFirstPeekedCountsNothingBefore) {
    simulated::Reset({.fillsOnceFirstPeekedOrRead = true});
    simulated::QueueInput(0, simulated::KeyDown(VK_UP));
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD count = 99;
    ASSERT_TRUE(GetNumberOfConsoleInputEvents(input, &count));
    EXPECT_EQ(count, 0u);
    INPUT_RECORD record{};
    DWORD copied = 99;
    ASSERT_TRUE(PeekConsoleInputA(input, &record, 0, &copied));
    EXPECT_EQ(copied, 0u);
    simulated::QueueInput(1, simulated::KeyDown(VK_DOWN));
    while (simulated::NowMs() < 1) {
        timeGetTime();  // each reading takes a little virtual time
    }
    ASSERT_TRUE(GetNumberOfConsoleInputEvents(input, &count));
    EXPECT_EQ(count, 2u);
}

}  // namespace
