// The end-to-end tests' model of a terminal's side of the keyboard protocol: a fault here
// would hide one of star's, so what it answers and keeps is checked against the bytes.
#include "support/protocol_terminal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Kind = ProtocolTerminal::Kind;

// The pieces in written are fed one by one; answers is everything sent back, joined, and depth is
// what remains on the stack after the last piece.
struct Exchange {
    const char* name;
    Kind kind;
    std::vector<std::string> written;  // in these pieces
    std::string answers;
    std::size_t depth;
    friend void PrintTo(const Exchange& e, std::ostream* os) { *os << e.name; }
};

class ProtocolTerminalTest : public testing::TestWithParam<Exchange> {};

TEST_P(ProtocolTerminalTest, AnswersAndKeepsTheStack) {
    const Exchange& e = GetParam();
    ProtocolTerminal terminal(e.kind);
    std::string answers;
    for (const std::string& piece : e.written) {
        // Joining the answers checks their order and content, but not which piece brought each
        // one.
        answers += terminal.Feed(piece);
    }
    EXPECT_EQ(answers, e.answers);
    EXPECT_EQ(terminal.Depth(), e.depth);
}

// QuestionInPieces cuts sequences right after the escape and inside the brackets, so an unfinished
// sequence must survive from one Feed to the next. PopMoreThanPushed pops 3 of 2 entries and must
// stop at depth 0.
INSTANTIATE_TEST_SUITE_P(
    Terminals, ProtocolTerminalTest,
    testing::Values(
        Exchange{"Protocol", Kind::Protocol, {"\x1b[?u\x1b[c"}, "\x1b[?0u\x1b[?62;c", 0},
        Exchange{"WithoutProtocol", Kind::WithoutProtocol, {"\x1b[?u\x1b[c"}, "\x1b[?1;2c", 0},
        Exchange{"Silent", Kind::Silent, {"\x1b[?u\x1b[c"}, "", 0},
        Exchange{"QuestionInPieces",
                 Kind::Protocol,
                 {"*\x1b", "[?", "u\x1b[", "c"},
                 "\x1b[?0u\x1b[?62;c",
                 0},
        Exchange{"PushThenAsk", Kind::Protocol, {"\x1b[>1u\x1b[?u"}, "\x1b[?1u", 1},
        Exchange{"PushAndPop", Kind::Protocol, {"\x1b[>1u\x1b[12;5H*\x1b[<u"}, "", 0},
        Exchange{"PopMoreThanPushed", Kind::Protocol, {"\x1b[>1u\x1b[>1u\x1b[<3u"}, "", 0},
        Exchange{"PushIgnoredWithoutProtocol", Kind::WithoutProtocol, {"\x1b[>1u"}, "", 0}),
    [](const testing::TestParamInfo<Exchange>& param) { return param.param.name; });

// Without flags the keys are the old single bytes. With flag 1 pushed they become sequences: 27 is
// the code of Esc, 99 that of 'c', and 5 is 1 plus 4 for Ctrl.
TEST(ProtocolTerminal, SendsKeysAsTheFlagsInForceSay) {
    ProtocolTerminal terminal(Kind::Protocol);
    EXPECT_EQ(terminal.Esc(), "\x1b");
    EXPECT_EQ(terminal.Ctrl('c'), "\x03");
    terminal.Feed("\x1b[>1u");
    EXPECT_EQ(terminal.Esc(), "\x1b[27u");
    EXPECT_EQ(terminal.Ctrl('c'), "\x1b[99;5u");
    // Popping the only entry must bring the single bytes back.
    terminal.Feed("\x1b[<u");
    EXPECT_EQ(terminal.Esc(), "\x1b");
}

}  // namespace
