// Bytes on their way to the input queue, with the time given: what is held, for how long,
// and what waits for room. No terminal and no sleeping.
#include "platform/terminal/keys/key_assembly.h"

#include <signal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "support/pty_child.h"

namespace {

using namespace std::chrono_literals;
using terminal::KeyAssembly;
using Waiting = KeyAssembly::Waiting;

constexpr auto kHold = std::chrono::milliseconds(terminal::kSplitKeyHoldMs);

class KeyAssemblyTest : public testing::Test {
protected:
    // Reads `bytes` as the terminal would give them at `at` after the start: as far as there
    // is room. The number of bytes taken.
    std::size_t Arrive(const std::string& bytes, KeyAssembly::Clock::duration at) {
        const std::span<unsigned char> room = keys_.Room();
        const std::size_t count = std::min(room.size(), bytes.size());
        if (count > 0) {
            std::memcpy(room.data(), bytes.data(), count);
            keys_.Arrived(count, start_ + at);
        }
        return count;
    }

    Waiting Decode(KeyAssembly::Clock::duration at) { return keys_.Decode(queue_, start_ + at); }

    // Every queued key press's code, oldest first, taking every record.
    std::vector<WORD> TakeKeyPresses() {
        std::vector<WORD> codes;
        INPUT_RECORD record{};
        while (queue_.Copy(&record, 1, true) == 1) {
            if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown) {
                codes.push_back(record.Event.KeyEvent.wVirtualKeyCode);
            }
        }
        return codes;
    }

    // Types q until the queue holds nothing but key presses: no record can make way.
    void FillWithKeyPresses() {
        std::vector<INPUT_RECORD> records(terminal::InputQueue::kCapacity);
        while (queue_.Copy(records.data(), records.size(), false) < records.size() ||
               std::any_of(records.begin(), records.end(),
                           [](const INPUT_RECORD& r) { return !r.Event.KeyEvent.bKeyDown; })) {
            Arrive("q", 0ms);
            ASSERT_EQ(Decode(0ms), Waiting::ForBytes);
        }
    }

    terminal::InputQueue queue_;
    KeyAssembly keys_;
    const KeyAssembly::Clock::time_point start_ = KeyAssembly::Clock::now();
};

TEST_F(KeyAssemblyTest, EachKeyIsAPressFollowedByARelease) {
    Arrive("\x1b[Dq", 0ms);
    EXPECT_EQ(Decode(0ms), Waiting::ForBytes);
    INPUT_RECORD records[5]{};
    ASSERT_EQ(queue_.Copy(records, 5, false), 4u);
    const WORD codes[] = {VK_LEFT, VK_LEFT, 'Q', 'Q'};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(records[i].EventType, KEY_EVENT);
        EXPECT_EQ(records[i].Event.KeyEvent.bKeyDown, i % 2 == 0 ? TRUE : FALSE);
        EXPECT_EQ(records[i].Event.KeyEvent.wVirtualKeyCode, codes[i]);
    }
}

TEST_F(KeyAssemblyTest, ALoneEscIsHeldUntilTheHoldRunsOutSinceItsByte) {
    Arrive("x\x1b", 0ms);
    ASSERT_EQ(Decode(0ms), Waiting::ForHold);
    EXPECT_EQ(keys_.HoldEnds(), start_ + kHold);
    EXPECT_EQ(Decode(kHold - 1ms), Waiting::ForHold);
    EXPECT_EQ(TakeKeyPresses(), std::vector<WORD>{'X'});
    EXPECT_EQ(Decode(kHold), Waiting::ForBytes);
    EXPECT_EQ(TakeKeyPresses(), std::vector<WORD>{VK_ESCAPE});
}

TEST_F(KeyAssemblyTest, PiecesWithinTheHoldOfEachOtherAreOneKey) {
    Arrive("\x1b", 0ms);
    Decode(0ms);
    Arrive("[", kHold - 10ms);
    EXPECT_EQ(Decode(kHold + 10ms), Waiting::ForHold) << "the hold counts from the last byte";
    Arrive("C", 2 * kHold - 20ms);
    EXPECT_EQ(Decode(2 * kHold - 20ms), Waiting::ForBytes);
    EXPECT_EQ(TakeKeyPresses(), std::vector<WORD>{VK_RIGHT});
}

// Keys of different lengths, so that a lost or reordered byte would show.
std::string Paste(int keys, std::vector<WORD>& codes) {
    const std::string bytes[] = {"\x1b[A", "a", "\x1bOB", "\t", "7", "\x1b[1;5C"};
    const WORD code[] = {VK_UP, 'A', VK_DOWN, VK_TAB, '7', VK_RIGHT};
    std::string paste;
    for (int i = 0; i < keys; ++i) {
        paste += bytes[i % 6];
        codes.push_back(code[i % 6]);
    }
    return paste;
}

TEST_F(KeyAssemblyTest, KeysThatFindTheQueueFullWaitForRoomAndComeInOrder) {
    std::vector<WORD> expected;
    std::string paste = Paste(600, expected);  // more presses than the queue holds
    std::vector<WORD> taken;
    auto at = 0ms;
    while (!paste.empty() || keys_.Holds()) {
        paste.erase(0, Arrive(paste, at));
        const Waiting waiting = Decode(at);
        if (waiting == Waiting::ForRoom) {
            EXPECT_TRUE(keys_.Room().empty()) << "read while the queue has no room";
            EXPECT_TRUE(queue_.Full());
            for (WORD code : TakeKeyPresses()) {
                taken.push_back(code);
            }
        }
        at += 1ms;
    }
    for (WORD code : TakeKeyPresses()) {
        taken.push_back(code);
    }
    EXPECT_EQ(taken, expected);
}

TEST_F(KeyAssemblyTest, AKeyWaitingForRoomWaitsForRoomAloneWhateverTheHold) {
    std::vector<WORD> codes;
    // A string longer than is held whole, passed over piece by piece, then an arrow.
    std::string rest = Paste(600, codes) + "\x1b]" + std::string(40, 'x') + "\x07\x1b[A";
    while (Decode(0ms) != Waiting::ForRoom) {
        ASSERT_FALSE(rest.empty());
        rest.erase(0, Arrive(rest, 0ms));
    }
    EXPECT_EQ(Decode(2 * kHold), Waiting::ForRoom)
        << "no hold to run out while nothing can be queued: a reader would spin";
    std::vector<WORD> taken;
    for (;;) {
        for (WORD code : TakeKeyPresses()) {
            taken.push_back(code);
        }
        rest.erase(0, Arrive(rest, 2 * kHold));
        if (Decode(2 * kHold) == Waiting::ForBytes && rest.empty()) {
            break;
        }
    }
    for (WORD code : TakeKeyPresses()) {
        taken.push_back(code);
    }
    codes.push_back(VK_UP);
    EXPECT_EQ(taken, codes);
}

TEST_F(KeyAssemblyTest, BytesHeldBackByAFullQueueAreNotDecidedBeforeTheTerminalIsReadAgain) {
    FillWithKeyPresses();
    Arrive("q\x1b[", 0ms);
    ASSERT_EQ(Decode(0ms), Waiting::ForRoom);
    TakeKeyPresses();
    // Long after its bytes came: the rest of the sequence may still be in the terminal.
    EXPECT_EQ(Decode(10 * kHold), Waiting::ForHold);
    Arrive("A", 10 * kHold);
    EXPECT_EQ(Decode(10 * kHold), Waiting::ForBytes);
    EXPECT_EQ(TakeKeyPresses(), (std::vector<WORD>{'Q', VK_UP}));
}

TEST_F(KeyAssemblyTest, DropForgetsWhatIsHeld) {
    Arrive("\x1b[", 0ms);
    ASSERT_EQ(Decode(0ms), Waiting::ForHold);
    keys_.Drop();
    EXPECT_FALSE(keys_.Holds());
    Arrive("A", 1ms);
    EXPECT_EQ(Decode(1ms), Waiting::ForBytes);
    EXPECT_EQ(TakeKeyPresses(), std::vector<WORD>{'A'});
}

// The terminal's answers about the keyboard protocol are no keys, wherever and however they
// come; only that they came is told.
struct AnswerArrival {
    const char* name;
    std::vector<std::string> pieces;  // each 10 ms after the one before: within the hold
    std::vector<WORD> keys;
    bool flags;
    bool attributes;
    friend void PrintTo(const AnswerArrival& a, std::ostream* os) { *os << a.name; }
};

class AnswerArrivalTest : public KeyAssemblyTest,
                          public testing::WithParamInterface<AnswerArrival> {};

TEST_P(AnswerArrivalTest, IsTakenOutWholeAndTold) {
    const AnswerArrival& arrival = GetParam();
    auto at = 0ms;
    for (const std::string& piece : arrival.pieces) {
        ASSERT_EQ(Arrive(piece, at), piece.size());
        Decode(at);
        at += 10ms;
    }
    EXPECT_EQ(Decode(at + 2 * kHold), Waiting::ForBytes);
    EXPECT_EQ(TakeKeyPresses(), arrival.keys);
    const KeyAssembly::Heard heard = keys_.TakeHeard();
    EXPECT_EQ(heard.flags, arrival.flags);
    EXPECT_EQ(heard.attributes, arrival.attributes);
}

const std::string kLongAttributes = "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c";

INSTANTIATE_TEST_SUITE_P(
    Answers, AnswerArrivalTest,
    testing::Values(AnswerArrival{"Both", {"\x1b[?0u\x1b[?62;c"}, {}, true, true},
                    AnswerArrival{"AttributesAlone", {"\x1b[?1;2c"}, {}, false, true},
                    AnswerArrival{"AmongKeys",
                                  {"\x1b[Aa\x1b[?1ub\x1b[?62;c\x1b[27u"},
                                  {VK_UP, 'A', 'B', VK_ESCAPE},
                                  true,
                                  true},
                    AnswerArrival{"Split", {"\x1b", "[?", "0", "u\x1b[?6", "2;c"}, {}, true, true},
                    AnswerArrival{"LongerThanAnyKey",
                                  {kLongAttributes.substr(0, 20), kLongAttributes.substr(20)},
                                  {},
                                  false,
                                  true},
                    // The Esc typed just before the answer came stays an Esc, and not Alt with it.
                    AnswerArrival{"RightAfterAnEsc", {"\x1b\x1b[?1u"}, {VK_ESCAPE}, true, false},
                    AnswerArrival{
                        "RightAfterAnEscSplit", {"\x1b\x1b[?", "1u"}, {VK_ESCAPE}, true, false}),
    [](const testing::TestParamInfo<AnswerArrival>& param) { return param.param.name; });

TEST_F(KeyAssemblyTest, AnAnswerCutShortForLongerThanTheHoldIsNoKeysEither) {
    Arrive("\x1b[?62;", 0ms);
    EXPECT_EQ(Decode(0ms), Waiting::ForHold);
    EXPECT_EQ(Decode(kHold), Waiting::ForBytes);
    EXPECT_EQ(TakeKeyPresses(), std::vector<WORD>{});
    const KeyAssembly::Heard heard = keys_.TakeHeard();
    EXPECT_FALSE(heard.flags || heard.attributes);
}

// A key the driver would have turned into a signal is told instead of queued, and nothing
// after it is decoded before the caller has acted on it.
TEST_F(KeyAssemblyTest, AKeyTheDriverWouldActOnStopsDecodingJustAfterIt) {
    keys_.SetDriverSettings(TypicalUserSettings());
    Arrive("a\x1b[99;5ub", 0ms);
    Decode(0ms);
    EXPECT_EQ(TakeKeyPresses(), std::vector<WORD>{'A'});
    EXPECT_EQ(keys_.TakeHeard().action.signal, SIGINT);
    EXPECT_TRUE(keys_.Holds());
    EXPECT_EQ(Decode(0ms), Waiting::ForBytes);
    EXPECT_EQ(TakeKeyPresses(), std::vector<WORD>{'B'});
    EXPECT_FALSE(keys_.TakeHeard().action.Any());
}

TEST_F(KeyAssemblyTest, WithoutTheSettingsCtrlCIsAKey) {
    Arrive("\x1b[99;5u", 0ms);
    Decode(0ms);
    EXPECT_EQ(TakeKeyPresses(), std::vector<WORD>{'C'});
    EXPECT_FALSE(keys_.TakeHeard().action.Any());
}

}  // namespace
