// Any bytes, in any pieces, with any time between them: the assembly must never crash nor
// stop reading for good, never show more than the console's records, queue only well-formed
// records, and, where no gap reaches the split-key hold and no lone Esc was decided, give the
// same keys and answers as the same bytes read all at once.
//
// The input's first byte sets the run: bit 0, whether an answer is due from the start; bit 1,
// whether the driver's settings are given; bits 2 and 3, how the program takes the records
// (each as it comes, only once the queue is full, or three at a time). Then pieces: a byte
// whose low five bits are the piece's length less one and whose top three bits pick the gap
// before it, then the piece's bytes.
#include <termios.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "platform/terminal/keys/input_queue.h"
#include "platform/terminal/keys/key_assembly.h"
#include "platform/terminal/keys/key_timing.h"

namespace {

using terminal::InputQueue;
using terminal::KeyAssembly;
using Clock = KeyAssembly::Clock;
using Waiting = KeyAssembly::Waiting;
using std::chrono::milliseconds;

void Expect(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

// The gaps a piece's header picks from: around the lone-Esc time and the hold, on both sides.
constexpr milliseconds kGaps[] = {milliseconds{0},
                                  milliseconds{1},
                                  milliseconds{terminal::kLoneEscMs - 1},
                                  milliseconds{terminal::kLoneEscMs},
                                  milliseconds{terminal::kSplitKeyHoldMs / 2},
                                  milliseconds{terminal::kSplitKeyHoldMs - 1},
                                  milliseconds{terminal::kSplitKeyHoldMs},
                                  milliseconds{10 * terminal::kSplitKeyHoldMs}};
constexpr milliseconds kAnswerWait{1000};  // as the reader gives the terminal
constexpr milliseconds kSilence{10000};    // after the last piece: everything is decided

enum class Taking : unsigned char { EachRecord, WhenFull, ThreeAtATime, Count };

// A key press queued, an answer heard, or a signal the driver would have raised: in order.
struct Event {
    WORD code = 0;
    DWORD state = 0;
    CHAR character = 0;
    Answer answer = Answer::None;
    int signal = 0;
    friend bool operator==(const Event&, const Event&) = default;
};

termios DriverSettings() {
    termios settings{};
    settings.c_lflag = ISIG;
    settings.c_iflag = IXON;
    settings.c_cc[VINTR] = 0x03;
    settings.c_cc[VQUIT] = 0x1C;
    settings.c_cc[VSUSP] = 0x1A;
    settings.c_cc[VSTOP] = 0x13;
    settings.c_cc[VSTART] = 0x11;
    return settings;
}

struct Run {
    Taking taking = Taking::EachRecord;
    KeyAssembly keys;
    InputQueue queue;
    Clock::time_point answersBy;
    Waiting waiting = Waiting::ForBytes;
    std::vector<Event> events;
    std::size_t bytesFed = 0;
    bool holdRanOut = false;  // something was decided by silence: a lone Esc, say
    bool answerDue = false;
    INPUT_RECORD lastPress{};
    bool pressOpen = false;  // taken each as it comes, a press is followed by its release
};

// Takes up to `most` records as the program would, and checks each.
void Take(Run& run, std::size_t most) {
    INPUT_RECORD record{};
    for (; most > 0 && run.queue.Copy(&record, 1, true) == 1; --most) {
        Expect(record.EventType == KEY_EVENT);
        const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
        Expect(key.bKeyDown == TRUE || key.bKeyDown == FALSE);
        Expect(key.wRepeatCount == 1);
        if (run.taking == Taking::EachRecord) {
            Expect(run.pressOpen != (key.bKeyDown == TRUE));
            if (!key.bKeyDown) {
                const KEY_EVENT_RECORD& press = run.lastPress.Event.KeyEvent;
                Expect(key.wVirtualKeyCode == press.wVirtualKeyCode);
                Expect(key.dwControlKeyState == press.dwControlKeyState);
                Expect(key.uChar.AsciiChar == press.uChar.AsciiChar);
            }
            run.pressOpen = key.bKeyDown == TRUE;
        }
        if (key.bKeyDown) {
            run.lastPress = record;
            run.events.push_back({key.wVirtualKeyCode, key.dwControlKeyState, key.uChar.AsciiChar});
        }
    }
    Expect(run.events.size() <= run.bytesFed);  // every key is a byte at least
}

void AfterStep(Run& run) {
    Expect(run.queue.Size() <= InputQueue::kCapacity);
    if (run.taking == Taking::EachRecord) {
        Take(run, SIZE_MAX);
    }
}

KeyAssembly::AnswersBy AnswersBy(const Run& run) {
    return run.answerDue ? KeyAssembly::AnswersBy(run.answersBy) : std::nullopt;
}

// Decodes at `now` as the reader does: until nothing more is heard.
void Decode(Run& run, Clock::time_point now) {
    if (run.answerDue && now >= run.answersBy) {
        run.answerDue = false;  // what has not come by now never will
    }
    for (std::size_t round = 0;; ++round) {
        Expect(round <= run.bytesFed + 1);  // each round hears what some bytes were
        run.waiting = run.keys.Decode(run.queue, now, AnswersBy(run));
        Expect(run.waiting != Waiting::ForRoom || run.queue.Full());
        AfterStep(run);
        const KeyAssembly::Heard heard = run.keys.TakeHeard();
        if (heard.answer == Answer::DeviceAttributes && run.answerDue) {
            run.answerDue = false;  // the question's last answer
        }
        if (heard.answer == Answer::None && !heard.action.Any()) {
            return;
        }
        run.events.push_back({0, 0, 0, heard.answer, heard.action.signal});
    }
}

// Reads `piece` at `now`, as far as there is room; where the queue is full, the program takes
// what it shows first.
void Feed(Run& run, std::span<const unsigned char> piece, Clock::time_point now) {
    while (!piece.empty()) {
        std::span<unsigned char> room = run.keys.Room();
        if (room.empty()) {
            Expect(run.waiting == Waiting::ForRoom);
            Take(run, SIZE_MAX);
            Decode(run, now);
            room = run.keys.Room();
            Expect(!room.empty());  // never stopped for good
        }
        const std::size_t count = std::min(room.size(), piece.size());
        std::memcpy(room.data(), piece.data(), count);
        run.keys.Arrived(count, now);
        run.bytesFed += count;
        piece = piece.subspan(count);
        Decode(run, now);
    }
}

// The time until `next` passes: the reader wakes when the hold ends, a lone Esc's among them.
void Pass(Run& run, Clock::time_point next) {
    for (int round = 0;
         run.waiting == Waiting::ForHold && run.keys.HoldEnds(AnswersBy(run)) <= next; ++round) {
        Expect(round < 4);  // once the hold has run out, everything is decided
        run.holdRanOut = true;
        Decode(run, run.keys.HoldEnds(AnswersBy(run)));
    }
}

// After the last piece: silence, everything decided, every record taken.
void Finish(Run& run, Clock::time_point last) {
    const Clock::time_point end = last + kSilence;
    Pass(run, end);
    for (int round = 0; run.keys.HasUnqueuedBytes(); ++round) {
        Expect(round < 8);
        Take(run, SIZE_MAX);
        Decode(run, end);
    }
    Take(run, SIZE_MAX);
    Expect(run.queue.Size() == 0);
}

std::unique_ptr<Run> Start(unsigned char options, Clock::time_point start) {
    auto run = std::make_unique<Run>();
    run->taking = static_cast<Taking>(((options >> 2) & 3) % static_cast<int>(Taking::Count));
    if (options & 1) {
        run->answerDue = true;
        run->answersBy = start + kAnswerWait;
    }
    if (options & 2) {
        run->keys.SetDriverSettings(DriverSettings());
    }
    return run;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::span<const unsigned char> input(data, size);
    if (input.empty()) {
        return 0;
    }
    const unsigned char options = input[0];
    input = input.subspan(1);
    const Clock::time_point start{};
    const std::unique_ptr<Run> pieces = Start(options, start);
    std::vector<unsigned char> bytes;
    bool withinHold = true;
    Clock::time_point now = start;
    while (!input.empty()) {
        const unsigned char header = input[0];
        const std::size_t length = std::min<std::size_t>((header & 0x1F) + 1U, input.size() - 1);
        const milliseconds gap = kGaps[header >> 5];
        withinHold = withinHold && gap < milliseconds{terminal::kSplitKeyHoldMs};
        const std::span<const unsigned char> piece = input.subspan(1, length);
        input = input.subspan(1 + length);
        now += gap;
        Pass(*pieces, now);
        Feed(*pieces, piece, now);
        bytes.insert(bytes.end(), piece.begin(), piece.end());
    }
    Finish(*pieces, now);

    if (pieces->taking == Taking::EachRecord && withinHold && !pieces->holdRanOut) {
        const std::unique_ptr<Run> whole = Start(options, start);
        Feed(*whole, bytes, start);
        Finish(*whole, start);
        Expect(whole->events == pieces->events);
    }
    return 0;
}
