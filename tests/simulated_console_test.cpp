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

}  // namespace
