// The terminal's reader thread, fed through a pseudo-terminal standing in as standard input,
// with real gaps between the bytes: timing decides what is one key.
#include <sys/ioctl.h>
#include <termios.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/terminal/io/terminal_reader.h"
#include "platform/terminal/io/terminal_wait.h"
#include "support/pty_stdin.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto kHold = std::chrono::milliseconds(terminal::kSplitKeyHoldMs);
constexpr auto kWellPastTheHold = 2 * kHold + 50ms;

std::atomic<bool> terminalGone{false};
void NoteTerminalGone(int) { terminalGone = true; }

struct Key {
    WORD code;
    DWORD state;
    friend bool operator==(const Key&, const Key&) = default;
    friend void PrintTo(const Key& k, std::ostream* os) {
        *os << "{" << k.code << ", " << k.state << "}";
    }
};

class TerminalReaderTest : public PtyStdinTest {
protected:
    void SetUp() override {
        PtyStdinTest::SetUp();
        terminalGone = false;
        terminal::ReaderListener listener;
        listener.ended = NoteTerminalGone;
        terminal::StartReading(listener);
    }

    void TearDown() override {
        terminal::StopReading();
        TakeKeys();  // the queue outlives the test; leave it empty for the next
        PtyStdinTest::TearDown();
    }

    // The bytes typed and not yet read.
    int Unread() const {
        int unread = -1;
        ioctl(slave_, FIONREAD, &unread);
        return unread;
    }

    // Takes every queued key press, oldest first.
    std::vector<Key> TakeKeys() {
        std::vector<Key> keys;
        while (terminal::PendingInput() > 0) {
            INPUT_RECORD record{};
            terminal::CopyInput(&record, 1, true);
            if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown) {
                keys.push_back({record.Event.KeyEvent.wVirtualKeyCode,
                                record.Event.KeyEvent.dwControlKeyState});
            }
        }
        return keys;
    }

    // Takes key presses until `count` have come, or the time is up.
    std::vector<Key> TakeKeys(std::size_t count, std::chrono::milliseconds timeout = 5s) {
        std::vector<Key> keys;
        const auto deadline = Clock::now() + timeout;
        while (keys.size() < count && Clock::now() < deadline) {
            for (const Key& key : TakeKeys()) {
                keys.push_back(key);
            }
            std::this_thread::sleep_for(1ms);
        }
        return keys;
    }
};

const Key kEsc{VK_ESCAPE, 0};

struct Typing {
    const char* name;
    std::vector<std::string> pieces;  // written one after another
    std::chrono::milliseconds gap;    // between two pieces
    std::vector<Key> keys;
    int left = 0;  // bytes left unread in the terminal: typed once the next key was Esc
    friend void PrintTo(const Typing& t, std::ostream* os) { *os << t.name; }
};

class TypingTest : public TerminalReaderTest, public testing::WithParamInterface<Typing> {};

TEST_P(TypingTest, TimeBetweenBytesDecidesWhatIsOneKey) {
    const Typing& typing = GetParam();
    for (std::size_t i = 0; i < typing.pieces.size(); ++i) {
        if (i > 0) {
            std::this_thread::sleep_for(typing.gap);
        }
        Type(typing.pieces[i]);
    }
    EXPECT_EQ(TakeKeys(typing.keys.size()), typing.keys);
    std::this_thread::sleep_for(kWellPastTheHold);
    EXPECT_EQ(TakeKeys(), std::vector<Key>{}) << "more keys than typed";
    int unread = 0;
    ASSERT_EQ(ioctl(slave_, FIONREAD, &unread), 0);
    EXPECT_EQ(unread, typing.left);
}

INSTANTIATE_TEST_SUITE_P(
    Gaps, TypingTest,
    testing::Values(
        // Bytes that come together are one key.
        Typing{"ArrowInOneWrite", {"\x1b[A"}, 0ms, {{VK_UP, 0}}},
        Typing{"AltXInOneWrite", {"\x1bx"}, 0ms, {{'X', LEFT_ALT_PRESSED}}},
        Typing{"FunctionKeyInOneWrite", {"\x1b[15~"}, 0ms, {{VK_F1 + 4, 0}}},
        // An Esc that nothing follows within the hold is an Esc, whatever comes after it; and
        // once it is the next key, the run is ending: what comes after it stays unread.
        Typing{"EscThenLetter", {"\x1b", "x"}, kWellPastTheHold, {kEsc}, 1},
        Typing{"EscThenArrow", {"\x1b", "\x1b[C"}, kWellPastTheHold, {kEsc}, 3},
        Typing{"EscThenEnter", {"\x1b", "\r"}, kWellPastTheHold, {kEsc}, 1},
        Typing{"EscThenBracket", {"\x1b", "[", "D"}, kWellPastTheHold, {kEsc}, 2},
        Typing{"TwoEscs", {"\x1b", "\x1b"}, kWellPastTheHold, {kEsc}, 1},
        // Only what comes within the lone Esc's time is one key with it, however soon after.
        Typing{"EscThenLetterSoonAfter", {"\x1b", "x"}, 30ms, {kEsc}, 1},
        // A sequence begun, whose pieces come within the hold of each other, stays one key.
        Typing{"SplitArrow", {"\x1b[", "C"}, 30ms, {{VK_RIGHT, 0}}},
        Typing{"SplitModifiedArrow", {"\x1b[1", ";5", "D"}, 10ms, {{VK_LEFT, LEFT_CTRL_PRESSED}}}),
    [](const testing::TestParamInfo<Typing>& param) { return param.param.name; });

TEST_F(TerminalReaderTest, ALoneEscIsDecidedWithoutTheProgramWaiting) {
    Type("\x1b");
    std::this_thread::sleep_for(kWellPastTheHold);
    // Already in the queue: looking for it costs the program no hold of its own.
    ASSERT_EQ(terminal::PendingInput(), 2u);
    EXPECT_EQ(TakeKeys(), std::vector<Key>{kEsc});
}

TEST_F(TerminalReaderTest, APasteLargerThanTheQueueComesWholeAndInOrder) {
    const std::string keys[] = {"\x1b[A", "a", "\x1bOB", "\t", "7", "\x1b[1;5C"};
    const Key codes[] = {{VK_UP, 0},  {'A', 0}, {VK_DOWN, 0},
                         {VK_TAB, 0}, {'7', 0}, {VK_RIGHT, LEFT_CTRL_PRESSED}};
    std::string paste;
    std::vector<Key> expected;
    for (int i = 0; i < 1500; ++i) {
        paste += keys[i % 6];
        expected.push_back(codes[i % 6]);
    }
    std::thread typist([&] { Type(paste); });  // the terminal takes it only as it is read
    std::this_thread::sleep_for(100ms);
    EXPECT_LE(terminal::PendingInput(), terminal::kInputQueueCapacity);
    EXPECT_EQ(TakeKeys(expected.size()), expected);
    typist.join();
}

TEST_F(TerminalReaderTest, CharactersWithoutACodeNeverHoldBackAKey) {
    std::string flood;
    for (int i = 0; i < 1000; ++i) {
        flood += "\xe6\x97\xa5";  // a CJK character: a key press without a code
    }
    std::thread typist([&] { Type(flood + "\x1b[A"); });
    std::vector<Key> withCodes;
    const auto deadline = Clock::now() + 5s;
    while (withCodes.empty() && Clock::now() < deadline) {
        for (const Key& key : TakeKeys()) {
            if (key.code != 0) {
                withCodes.push_back(key);
            }
        }
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(withCodes, (std::vector<Key>{{VK_UP, 0}}));
    typist.join();
}

TEST_F(TerminalReaderTest, APausedReaderLeavesKeysInTheTerminal) {
    terminal::StopReading();
    Type("ab");
    std::this_thread::sleep_for(kWellPastTheHold);
    int unread = 0;
    ASSERT_EQ(ioctl(slave_, FIONREAD, &unread), 0);
    EXPECT_EQ(unread, 2) << "read while paused";
    EXPECT_EQ(terminal::PendingInput(), 0u);
    terminal::ResumeReading();
    EXPECT_EQ(TakeKeys(2), (std::vector<Key>{{'A', 0}, {'B', 0}}));
}

TEST_F(TerminalReaderTest, ABlockingReadWakesWhenAKeyArrives) {
    std::thread typist([&] {
        std::this_thread::sleep_for(100ms);
        Type("q");
    });
    INPUT_RECORD record{};
    ASSERT_EQ(terminal::CopyInput(&record, 1, true), 1u);
    EXPECT_EQ(record.Event.KeyEvent.wVirtualKeyCode, 'Q');
    typist.join();
}

TEST_F(TerminalReaderTest, ATerminalThatHangsUpIsReported) {
    HangUp();
    const auto deadline = Clock::now() + 2s;
    while (!terminalGone && Clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_TRUE(terminalGone);
    INPUT_RECORD record{};
    EXPECT_EQ(terminal::CopyInput(&record, 1, true), 0u) << "waited on a terminal that is gone";
}

// Input flushed by another hand (settings applied with TCSAFLUSH, a driver's Ctrl+C) between
// the reader's wait and its read: the wait said "readable", and the read finds nothing.
TEST_F(TerminalReaderTest, InputFlushedAfterTheWaitIsNoHangUp) {
    if (!terminal::kWaitReportsHangUps) {
        GTEST_SKIP() << "a wait without POLLHUP takes two empty reads in a row for a hang-up, "
                        "and a flush in every wait is beyond what it can tell";
    }
    std::atomic<bool> typing{true};
    std::thread flusher([&] {
        while (typing) {
            tcflush(slave_, TCIFLUSH);
        }
    });
    for (int i = 0; i < 2000 && !terminalGone; ++i) {
        Type("x");
        std::this_thread::sleep_for(50us);
    }
    typing = false;
    flusher.join();
    // Everything typed so far is taken, however far behind the reader is on a busy machine:
    // nothing left in the terminal, nothing queued, for longer than a key is held.
    for (int quiet = 0; quiet < 2 && !terminalGone;) {
        const bool drained = TakeKeys().empty() && Unread() == 0;
        quiet = drained ? quiet + 1 : 0;
        std::this_thread::sleep_for(kWellPastTheHold);
    }
    Type("q");
    EXPECT_EQ(TakeKeys(1), (std::vector<Key>{{'Q', 0}}));
    EXPECT_FALSE(terminalGone);
}

// The pause, with the reader paused: one key press answers it, and what follows that key in
// the terminal stays there for whoever reads next.
struct Answer {
    const char* name;
    std::string typed;  // in one write, once the pause waits
    std::size_t left;   // bytes it leaves in the terminal
    friend void PrintTo(const Answer& a, std::ostream* os) { *os << a.name; }
};

class PauseTest : public TerminalReaderTest, public testing::WithParamInterface<Answer> {
protected:
    // The bytes left in the terminal, once the pty has passed on what was typed.
    int UnreadSoon(int expected) const {
        const auto deadline = Clock::now() + 1s;
        while (Unread() != expected && Clock::now() < deadline) {
            std::this_thread::sleep_for(1ms);
        }
        return Unread();
    }
};

TEST_P(PauseTest, TakesTheKeyThatAnswersAndNothingAfterIt) {
    const Answer& answer = GetParam();
    terminal::StopReading();
    std::thread typist([&] {
        std::this_thread::sleep_for(50ms);
        Type(answer.typed);
    });
    EXPECT_EQ(terminal::TakeKeyPress(nullptr), terminal::KeyPress::Taken);
    typist.join();
    EXPECT_EQ(UnreadSoon(static_cast<int>(answer.left)), static_cast<int>(answer.left));
    EXPECT_EQ(TakeKeys(), std::vector<Key>{}) << "more than the key that answers was taken";
}

INSTANTIATE_TEST_SUITE_P(
    Keys, PauseTest,
    testing::Values(Answer{"Letter", "xhi\r", 3}, Answer{"Arrow", "\x1b[Ahi", 2},
                    Answer{"AltLetter", "\x1bxhi", 2}, Answer{"KeyWithoutACode", "\xc3\xa9hi", 2},
                    Answer{"AfterAMouseReport", "\x1b[M !!qhi", 2}, Answer{"LoneEsc", "\x1b", 0}),
    [](const testing::TestParamInfo<Answer>& param) { return param.param.name; });

TEST_F(PauseTest, AKeyAlreadyQueuedAnswersAndTheRestStaysQueued) {
    Type("ab");
    const auto deadline = Clock::now() + 5s;
    while (terminal::PendingInput() < 4 && Clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
    }
    terminal::StopReading();
    Type("c");
    EXPECT_EQ(terminal::TakeKeyPress(nullptr), terminal::KeyPress::Taken);
    EXPECT_EQ(TakeKeys(), (std::vector<Key>{{'B', 0}}));
    EXPECT_EQ(UnreadSoon(1), 1);
}

TEST_F(PauseTest, AKeyBegunBeforeThePauseIsFinishedByIt) {
    Type("\x1b[");
    terminal::StopReading();  // within the hold: the reader holds the start, or never read it
    Type("Ahi");
    EXPECT_EQ(terminal::TakeKeyPress(nullptr), terminal::KeyPress::Taken);
    EXPECT_EQ(UnreadSoon(2), 2);
    EXPECT_EQ(TakeKeys(), std::vector<Key>{});
}

TEST_F(PauseTest, ATerminalThatHangsUpEndsTheWait) {
    terminal::StopReading();
    std::thread hangUp([&] {
        std::this_thread::sleep_for(50ms);
        HangUp();
    });
    EXPECT_EQ(terminal::TakeKeyPress(nullptr), terminal::KeyPress::InputEnded);
    hangUp.join();
}

// Star's own output suspended (Ctrl+S in the protocol's form), as the listener keeps it.
std::atomic<bool> outputSuspended{false};
void ActOnDriverKey(const keyboard_protocol::DriverAction& action) {
    if (action.suspendOutput) {
        outputSuspended = true;
    }
    if (action.releaseOutput) {
        outputSuspended = false;
    }
}
bool OutputSuspended() { return outputSuspended; }
// As the owner does under IXANY, the only setting these tests give it: any key lets output go.
void ReleaseOnAnyKey() { outputSuspended = false; }

struct SuspendedEsc {
    const char* name;
    tcflag_t flowControl;  // input flags
    std::string afterEsc;  // typed in one write once the Esc is queued
    std::vector<Key> keys;
    int left;  // bytes left unread: typed after the key that let output go
    friend void PrintTo(const SuspendedEsc& s, std::ostream* os) { *os << s.name; }
};

class SuspendedEscTest : public TerminalReaderTest,
                         public testing::WithParamInterface<SuspendedEsc> {};

// While output is suspended, the tick that would take the Esc cannot end: the reader reads on
// after it, a byte at a time, for the key that lets output go, and for nothing after it.
TEST_P(SuspendedEscTest, ReadingGoesOnUntilTheKeyThatLetsOutputGo) {
    const SuspendedEsc& c = GetParam();
    termios settings{};
    ASSERT_EQ(tcgetattr(slave_, &settings), 0);
    settings.c_iflag |= c.flowControl;
    settings.c_cc[VSTOP] = 0x13;
    settings.c_cc[VSTART] = 0x11;
    ASSERT_EQ(tcsetattr(slave_, TCSANOW, &settings), 0);
    outputSuspended = false;
    terminal::ReaderListener listener;
    listener.ended = NoteTerminalGone;
    listener.driverKey = ActOnDriverKey;
    listener.outputSuspended = OutputSuspended;
    if ((c.flowControl & IXANY) != 0) {
        listener.keysQueued = ReleaseOnAnyKey;
    }
    terminal::StartReading(listener);
    terminal::StopReading();
    terminal::ResumeReading();  // with the settings above

    const auto until = [](auto done) {
        const auto deadline = Clock::now() + 5s;
        while (!done() && Clock::now() < deadline) {
            std::this_thread::sleep_for(1ms);
        }
        return done();
    };
    Type("\x1b[115;5u");  // Ctrl+S
    ASSERT_TRUE(until([] { return outputSuspended.load(); }));
    Type("\x1b");
    ASSERT_TRUE(until([] { return terminal::PendingInput() > 0; })) << "the Esc";
    Type(c.afterEsc);
    ASSERT_TRUE(until([] { return !outputSuspended.load(); }));
    EXPECT_TRUE(until([&] { return Unread() == c.left; })) << Unread();
    EXPECT_EQ(TakeKeys(), c.keys);
}

INSTANTIATE_TEST_SUITE_P(
    Release, SuspendedEscTest,
    testing::Values(SuspendedEsc{"CtrlQ", IXON, "a\x1b[113;5ub", {kEsc, {'A', 0}}, 1},
                    // With IXANY the Esc is itself a key that lets output go.
                    SuspendedEsc{"TheEscItselfWithIxany", IXON | IXANY, "xy", {kEsc}, 2}),
    [](const testing::TestParamInfo<SuspendedEsc>& param) { return param.param.name; });

}  // namespace
