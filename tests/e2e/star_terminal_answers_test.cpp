// The terminal's answers to star's question as a link may deliver them: split by more than the
// hold for the rest of a key, or joined in one read. An answer due is never a key, however it
// is cut, and the order of its bytes alone says whether the terminal speaks the protocol.
#include <gtest/gtest.h>

#include "star_checks.h"
#include "star_session.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Kind = ProtocolTerminal::Kind;

constexpr char kFlags[] = "\x1b[?0u";
constexpr char kAttributes[] = "\x1b[?62;c";

void ExpectNoAnswerShown(const StarSession& star) {
    const std::string screen = star.ScreenText();
    EXPECT_EQ(screen.find("[?"), std::string::npos) << screen;
    EXPECT_EQ(screen.find('^'), std::string::npos) << screen;
}

struct Order {
    const char* name;
    std::vector<AnswerPiece> pieces;
    bool pushes;
    friend void PrintTo(const Order& o, std::ostream* os) { *os << o.name; }
};

class AnswerOrderTest : public testing::TestWithParam<Order> {};

// The device attributes answer the question's last part: flags after them answer nothing.
TEST_P(AnswerOrderTest, DecidesWhetherTheProtocolComesOn) {
    const Order& order = GetParam();
    StarSession star({.answers = Kind::Protocol, .answerPieces = order.pieces});
    ASSERT_TRUE(star.WaitForStart()) << star.ScreenText();
    ASSERT_TRUE(
        star.WaitFor([&] { return !star.AnswerTimes().empty() && star.AnswersDue() == 0; }));
    if (order.pushes) {
        EXPECT_TRUE(star.WaitForDepth(1)) << "not pushed";
    } else {
        // Read, and a tick after: a push for them would have been written by then.
        ASSERT_TRUE(star.WaitFor([&] { return star.UnreadInput() == 0; })) << "never read";
        const int drawn = StarsDrawn(star);
        ASSERT_TRUE(star.WaitFor([&] { return StarsDrawn(star) >= drawn + 2; })) << "no tick";
        EXPECT_EQ(star.Terminal().Pushes(), 0) << "pushed for flags that came too late";
    }
    ToThePause(star);
    star.Type("k");
    EXPECT_TRUE(ExitedWith(star.WaitForExit(), 0));
    EXPECT_EQ(star.Terminal().Pushes(), order.pushes ? 1 : 0);
    EXPECT_EQ(star.Terminal().Depth(), 0u);
    ExpectNoAnswerShown(star);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, AnswerOrderTest,
    testing::Values(
        Order{"FlagsThenAttributesInOneWrite", {{0ms, std::string(kFlags) + kAttributes}}, true},
        Order{"FlagsThenAttributesInTwoWrites", {{0ms, kFlags}, {30ms, kAttributes}}, true},
        Order{"AttributesThenFlagsInOneWrite", {{0ms, std::string(kAttributes) + kFlags}}, false},
        Order{"AttributesThenFlagsInTwoWrites", {{0ms, kAttributes}, {30ms, kFlags}}, false}),
    [](const testing::TestParamInfo<Order>& param) { return param.param.name; });

struct Split {
    const char* name;
    Kind kind;
    std::vector<AnswerPiece> pieces;  // the first two split an answer
    bool duringThePause;              // else during the run, and the protocol comes on
    friend void PrintTo(const Split& s, std::ostream* os) { *os << s.name; }
};

class SplitAnswerTest : public testing::TestWithParam<Split> {};

// Whether the pieces came as the case has them: split by more than the 50 ms hold, and all
// within the second that star gives its question.
bool PiecesKeptTheirTimes(const StarSession& star) {
    const std::vector<Clock::time_point>& times = star.AnswerTimes();
    return times.size() >= 2 && times[1] - times[0] >= 60ms &&
           times.back() - QuestionCame(star) < 900ms;
}

TEST_P(SplitAnswerTest, IsNoKey) {
    const Split& split = GetParam();
    const bool kept = UntilTimingHeld(3, [&] {
        StarSession star({.answers = split.kind, .answerPieces = split.pieces});
        if (!Started(star)) {
            return true;
        }
        if (split.duringThePause) {
            star.Type(kEsc);
            if (!star.WaitFor([&] { return PausePromptShown(star); })) {
                ADD_FAILURE() << "no pause\n" << star.ScreenText();
                return true;
            }
            if (!star.AnswerTimes().empty()) {
                return false;  // the run took so long that the answer began before the pause
            }
        }
        // Every piece written: the answers begin with the question.
        if (!star.WaitFor([&] { return star.AnswerTimes().size() == split.pieces.size(); })) {
            ADD_FAILURE() << "the answers were never written";
            return true;
        }
        if (!PiecesKeptTheirTimes(star)) {
            return false;
        }
        if (split.duringThePause) {
            if (star.WaitForExit(300ms) != -1) {
                ADD_FAILURE() << "the answer's tail answered the pause";
                return true;
            }
        } else {
            EXPECT_TRUE(star.WaitForDepth(1, 1s)) << "not pushed: the answer was taken for keys";
            EXPECT_FALSE(PausePromptShown(star)) << "the answer's ESC taken for Esc";
            ToThePause(star);
        }
        star.Type("k");
        EXPECT_TRUE(ExitedWith(star.WaitForExit(), 0));
        EXPECT_EQ(star.Terminal().Depth(), 0u);
        ExpectNoAnswerShown(star);
        return true;
    });
    EXPECT_TRUE(kept) << "the machine never kept the answers' times";
}

// Written after the pause has come (half a second and a tick into a run that Esc ends at
// once), and within the question's second.
INSTANTIATE_TEST_SUITE_P(
    Answers, SplitAnswerTest,
    testing::Values(Split{"AttributesDuringThePause",
                          Kind::WithoutProtocol,
                          {{620ms, "\x1b[?62;"}, {720ms, "c"}},
                          true},
                    Split{"FlagsDuringThePause",
                          Kind::Protocol,
                          {{620ms, "\x1b[?0"}, {720ms, "u"}, {760ms, kAttributes}},
                          true},
                    Split{"FlagsDuringTheRun",
                          Kind::Protocol,
                          {{0ms, "\x1b[?0"}, {100ms, "u"}, {150ms, kAttributes}},
                          false}),
    [](const testing::TestParamInfo<Split>& param) { return param.param.name; });

}  // namespace
