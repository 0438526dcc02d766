// Bytes on their way to the input queue, with the time given: what is held, for how long,
// and what waits for room. No terminal and no sleeping.
#include "platform/terminal/keys/key_assembly.h"

#include <signal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/layer/console_records.h"
#include "support/pty_child.h"

namespace {

using namespace std::chrono_literals;
using terminal::KeyAssembly;
using Waiting = KeyAssembly::Waiting;

constexpr auto kHold = std::chrono::milliseconds(terminal::kSplitKeyHoldMs);
constexpr auto kLoneEsc = std::chrono::milliseconds(terminal::kLoneEscMs);
// More key presses than the queue keeps, even with every release dropped to make way.
constexpr int kMoreKeysThanKept =
    terminal::InputQueue::kCapacity + terminal::InputQueue::kBacklogCapacity + 100;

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

    Waiting Decode(KeyAssembly::Clock::duration at) {
        return keys_.Decode(queue_, start_ + at, answersBy_);
    }
    KeyAssembly::Clock::time_point HoldEnds() const { return keys_.HoldEnds(answersBy_); }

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

    // Fills the queue with key presses of q: no record can make way.
    void FillWithKeyPresses() {
        const INPUT_RECORD q = console_records::KeyRecord(true, 'Q', 'q', 0);
        while (queue_.Push(q)) {
        }
    }

    // Decodes at `at` until nothing more is heard: the keys queued, and what was heard in the
    // order it came.
    std::vector<KeyAssembly::Heard> DecodeAndHear(KeyAssembly::Clock::duration at) {
        std::vector<KeyAssembly::Heard> heard;
        for (;;) {
            Decode(at);
            const KeyAssembly::Heard next = keys_.TakeHeard();
            if (next.answer == KeyAssembly::Answer::None && !next.action.Any()) {
                return heard;
            }
            heard.push_back(next);
        }
    }

    // The terminal asked about its keyboard, its answers due until `by`; none due for nullopt.
    void SetAnswersBy(KeyAssembly::AnswersBy by) { answersBy_ = by; }

    terminal::InputQueue queue_;
    KeyAssembly keys_;
    const KeyAssembly::Clock::time_point start_ = KeyAssembly::Clock::now();
    KeyAssembly::AnswersBy answersBy_;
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

TEST_F(KeyAssemblyTest, ALoneEscIsHeldForTheLoneEscTimeSinceItsByte) {
    Arrive("x\x1b", 0ms);
    ASSERT_EQ(Decode(0ms), Waiting::ForHold);
    EXPECT_EQ(HoldEnds(), start_ + kLoneEsc);
    EXPECT_EQ(Decode(kLoneEsc - 1ms), Waiting::ForHold);
    EXPECT_EQ(TakeKeyPresses(), std::vector<WORD>{'X'});
    EXPECT_EQ(Decode(kLoneEsc), Waiting::ForBytes);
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
    std::string paste = Paste(kMoreKeysThanKept, expected);
    std::vector<WORD> taken;
    bool waitedForRoom = false;
    auto at = 0ms;
    while (!paste.empty() || keys_.HasUnqueuedBytes()) {
        paste.erase(0, Arrive(paste, at));
        const Waiting waiting = Decode(at);
        if (waiting == Waiting::ForRoom) {
            waitedForRoom = true;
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
    EXPECT_TRUE(waitedForRoom);
    EXPECT_EQ(taken, expected);
}

TEST_F(KeyAssemblyTest, AKeyWaitingForRoomWaitsForRoomAloneWhateverTheHold) {
    std::vector<WORD> codes;
    // A string longer than is kept whole, passed over piece by piece, then an arrow.
    std::string rest =
        Paste(kMoreKeysThanKept, codes) + "\x1b]" + std::string(40, 'x') + "\x07\x1b[A";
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

TEST_F(KeyAssemblyTest, BytesKeptBackByAFullQueueAreNotDecidedBeforeTheTerminalIsReadAgain) {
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
    EXPECT_FALSE(keys_.HasUnqueuedBytes());
    Arrive("A", 1ms);
    EXPECT_EQ(Decode(1ms), Waiting::ForBytes);
    EXPECT_EQ(TakeKeyPresses(), std::vector<WORD>{'A'});
}

// The terminal's answers about the keyboard protocol are no keys, wherever and however they
// come; they are told one by one, in the order they came.
using Answer = KeyAssembly::Answer;

struct AnswerArrival {
    const char* name;
    std::vector<std::string> pieces;  // each 10 ms after the one before: within the hold
    std::vector<WORD> keys;
    std::vector<Answer> answers;
    friend void PrintTo(const AnswerArrival& a, std::ostream* os) { *os << a.name; }
};

class AnswerArrivalTest : public KeyAssemblyTest,
                          public testing::WithParamInterface<AnswerArrival> {};

TEST_P(AnswerArrivalTest, IsTakenOutWholeAndTold) {
    const AnswerArrival& arrival = GetParam();
    std::vector<Answer> answers;
    auto hear = [&](KeyAssembly::Clock::duration at) {
        for (const KeyAssembly::Heard& heard : DecodeAndHear(at)) {
            answers.push_back(heard.answer);
        }
    };
    auto at = 0ms;
    for (const std::string& piece : arrival.pieces) {
        ASSERT_EQ(Arrive(piece, at), piece.size());
        hear(at);
        at += 10ms;
    }
    hear(at + 2 * kHold);
    EXPECT_FALSE(keys_.HasUnqueuedBytes());
    EXPECT_EQ(TakeKeyPresses(), arrival.keys);
    EXPECT_EQ(answers, arrival.answers);
}

const std::string kLongAttributes = "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c";
constexpr Answer kFlags = Answer::ProtocolFlags;
constexpr Answer kAttributes = Answer::DeviceAttributes;

INSTANTIATE_TEST_SUITE_P(
    Answers, AnswerArrivalTest,
    testing::Values(
        AnswerArrival{"Both", {"\x1b[?0u\x1b[?62;c"}, {}, {kFlags, kAttributes}},
        // Read together, the order they came in stays.
        AnswerArrival{"AttributesBeforeFlags", {"\x1b[?62;c\x1b[?0u"}, {}, {kAttributes, kFlags}},
        AnswerArrival{"AttributesAlone", {"\x1b[?1;2c"}, {}, {kAttributes}},
        AnswerArrival{"AmongKeys",
                      {"\x1b[Aa\x1b[?1ub\x1b[?62;c\x1b[27u"},
                      {VK_UP, 'A', 'B', VK_ESCAPE},
                      {kFlags, kAttributes}},
        AnswerArrival{"Split", {"\x1b", "[?", "0", "u\x1b[?6", "2;c"}, {}, {kFlags, kAttributes}},
        AnswerArrival{"LongerThanAnyKey",
                      {kLongAttributes.substr(0, 20), kLongAttributes.substr(20)},
                      {},
                      {kAttributes}},
        // The Esc typed just before the answer came stays an Esc, and not Alt with it.
        AnswerArrival{"RightAfterAnEsc", {"\x1b\x1b[?1u"}, {VK_ESCAPE}, {kFlags}},
        AnswerArrival{"RightAfterAnEscSplit", {"\x1b\x1b[?", "1u"}, {VK_ESCAPE}, {kFlags}},
        AnswerArrival{"RightAfterALoneEsc", {"\x1b", "\x1b[?1u"}, {VK_ESCAPE}, {kFlags}}),
    [](const testing::TestParamInfo<AnswerArrival>& param) { return param.param.name; });

TEST_F(KeyAssemblyTest, DecodingStopsJustAfterAnAnswer) {
    Arrive("\x1b[?62ca", 0ms);
    EXPECT_EQ(Decode(0ms), Waiting::ForBytes);
    EXPECT_EQ(TakeKeyPresses(), std::vector<WORD>{}) << "the key after it waits";
    EXPECT_EQ(keys_.TakeHeard().answer, Answer::DeviceAttributes);
    EXPECT_TRUE(keys_.HasUnqueuedBytes());
    EXPECT_EQ(Decode(0ms), Waiting::ForBytes);
    EXPECT_EQ(TakeKeyPresses(), std::vector<WORD>{'A'});
    EXPECT_EQ(keys_.TakeHeard().answer, Answer::None);
}

TEST_F(KeyAssemblyTest, AnAnswerCutShortForLongerThanTheHoldIsNoKeysEither) {
    Arrive("\x1b[?62;", 0ms);
    EXPECT_EQ(Decode(0ms), Waiting::ForHold);
    EXPECT_EQ(Decode(kHold), Waiting::ForBytes);
    EXPECT_EQ(TakeKeyPresses(), std::vector<WORD>{});
    EXPECT_EQ(keys_.TakeHeard().answer, Answer::None);
}

// While an answer is due, its start waits for the rest until the answers are due by, however
// long the terminal or the link between takes.
TEST_F(KeyAssemblyTest, WhileAnAnswerIsDueItsStartWaitsForItsRest) {
    const std::pair<std::string, std::string> splits[] = {
        {"\x1b[", "?62;c"}, {"\x1b[?", "1u\x1b[?62c"}, {"\x1b[?6", "2;c"}};
    for (const auto& [first, rest] : splits) {
        SetAnswersBy(start_ + 1s);
        Arrive(first, 0ms);
        EXPECT_EQ(Decode(0ms), Waiting::ForHold) << first.substr(1);
        EXPECT_EQ(HoldEnds(), start_ + 1s);
        EXPECT_EQ(Decode(10 * kHold), Waiting::ForHold);
        Arrive(rest, 10 * kHold);
        const std::vector<KeyAssembly::Heard> heard = DecodeAndHear(10 * kHold);
        ASSERT_FALSE(heard.empty());
        EXPECT_EQ(heard.back().answer, Answer::DeviceAttributes);
        EXPECT_EQ(TakeKeyPresses(), std::vector<WORD>{}) << first.substr(1);
        EXPECT_FALSE(keys_.HasUnqueuedBytes());
    }
}

TEST_F(KeyAssemblyTest, TheStartOfAnAnswerThatNeverEndsIsNoKeys) {
    SetAnswersBy(start_ + 1s);
    Arrive("\x1b[?6", 0ms);
    Decode(0ms);
    EXPECT_EQ(Decode(1s), Waiting::ForBytes);
    EXPECT_FALSE(keys_.HasUnqueuedBytes());
    EXPECT_EQ(TakeKeyPresses(), std::vector<WORD>{});
}

TEST_F(KeyAssemblyTest, OnceTheAnswersAreDueTheHoldIsTheSplitKeyHold) {
    SetAnswersBy(start_ + 10ms);
    Arrive("\x1b[?", 20ms);
    EXPECT_EQ(Decode(20ms), Waiting::ForHold);
    EXPECT_EQ(HoldEnds(), start_ + 20ms + kHold);
    SetAnswersBy(std::nullopt);
    EXPECT_EQ(HoldEnds(), start_ + 20ms + kHold);
}

TEST_F(KeyAssemblyTest, WhileAnAnswerIsDueALoneEscWaitsTheWholeHold) {
    SetAnswersBy(start_ + 1s);
    Arrive("\x1b", 0ms);
    EXPECT_EQ(Decode(0ms), Waiting::ForHold);
    EXPECT_EQ(HoldEnds(), start_ + kHold);
    EXPECT_EQ(Decode(kHold - 1ms), Waiting::ForHold);
    EXPECT_EQ(Decode(kHold), Waiting::ForBytes);
    EXPECT_EQ(TakeKeyPresses(), std::vector<WORD>{VK_ESCAPE});
}

// An Esc alone for kLoneEscMs is the Esc key, decided by its own hold: a terminal writes all of
// a key's bytes at once.
struct LoneEscCase {
    const char* name;
    std::string bytes;  // arrived at 0, and decoded
    KeyAssembly::Clock::duration at;
    bool decided;
    friend void PrintTo(const LoneEscCase& c, std::ostream* os) { *os << c.name; }
};

class LoneEscTest : public KeyAssemblyTest, public testing::WithParamInterface<LoneEscCase> {};

TEST_P(LoneEscTest, IsDecidedOnlyWhenAloneLongEnough) {
    const LoneEscCase& c = GetParam();
    Arrive(c.bytes, 0ms);
    Decode(0ms);
    const std::vector<WORD> before = TakeKeyPresses();
    Decode(c.at);
    EXPECT_EQ(keys_.HasUnqueuedBytes(), !c.decided);
    EXPECT_EQ(TakeKeyPresses(), c.decided ? std::vector<WORD>{VK_ESCAPE} : std::vector<WORD>{});
}

INSTANTIATE_TEST_SUITE_P(
    Esc, LoneEscTest,
    testing::Values(LoneEscCase{"AloneLongEnough", "\x1b", kLoneEsc, true},
                    LoneEscCase{"NotYet", "\x1b", kLoneEsc - 1ms, false},
                    LoneEscCase{"AfterAKey", "x\x1b", kLoneEsc, true},
                    LoneEscCase{"TwoEscs", "\x1b\x1b", kLoneEsc, false},
                    LoneEscCase{"TheStartOfASequence", "\x1b[", kLoneEsc, false},
                    LoneEscCase{"TheEndOfAString", "\x1b]0;title\x1b", kLoneEsc, false}),
    [](const testing::TestParamInfo<LoneEscCase>& param) { return param.param.name; });

TEST_F(KeyAssemblyTest, BytesWithinTheLoneEscTimeOfAnEscAreOneKeyWithIt) {
    Arrive("\x1b", 0ms);
    Decode(0ms);
    EXPECT_EQ(HoldEnds(), start_ + kLoneEsc);
    EXPECT_EQ(Decode(kLoneEsc - 1ms), Waiting::ForHold);
    Arrive("[A", kLoneEsc - 1ms);
    EXPECT_EQ(Decode(kLoneEsc), Waiting::ForBytes);
    EXPECT_EQ(TakeKeyPresses(), std::vector<WORD>{VK_UP});
}

TEST_F(KeyAssemblyTest, ALoneEscTheQueueRefusesStaysHere) {
    Arrive("\x1b", 0ms);
    Decode(0ms);
    FillWithKeyPresses();
    EXPECT_EQ(Decode(kHold), Waiting::ForRoom);
    EXPECT_TRUE(keys_.HasUnqueuedBytes());
}

// A backlog of keys is read on behind the queue, so that Ctrl+C typed behind it is acted on
// at once, however many keys wait before it.
TEST_F(KeyAssemblyTest, ADriverKeyBehindABacklogIsHeardAtOnce) {
    keys_.SetDriverSettings(TypicalUserSettings());
    std::string rest;
    for (int i = 0; i < 1000; ++i) {
        rest += "\x1b[A";
    }
    rest += "\x1b[99;5u";
    int signal = 0;
    while (!rest.empty() && signal == 0) {
        rest.erase(0, Arrive(rest, 0ms));
        for (const KeyAssembly::Heard& heard : DecodeAndHear(0ms)) {
            signal = heard.action.signal;
        }
        ASSERT_FALSE(keys_.Room().empty()) << "stopped reading with " << rest.size() << " left";
    }
    EXPECT_EQ(signal, SIGINT);
    EXPECT_EQ(queue_.Size(), terminal::InputQueue::kCapacity);
    EXPECT_EQ(queue_.NextKeyCode(), VK_UP);
}

// A key the driver would have turned into a signal is told instead of queued, and nothing
// after it is decoded before the caller has acted on it.
TEST_F(KeyAssemblyTest, AKeyTheDriverWouldActOnStopsDecodingJustAfterIt) {
    keys_.SetDriverSettings(TypicalUserSettings());
    Arrive("a\x1b[99;5ub", 0ms);
    Decode(0ms);
    EXPECT_EQ(TakeKeyPresses(), std::vector<WORD>{'A'});
    EXPECT_EQ(keys_.TakeHeard().action.signal, SIGINT);
    EXPECT_TRUE(keys_.HasUnqueuedBytes());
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
