// The platform calls, answered by the simulated console.
#include <algorithm>
#include <iostream>
#include <limits>

#include "platform/layer/console_records.h"
#include "platform/layer/console_streambuf.h"
#include "platform/simulated/simulated_state.h"

namespace simulated {
namespace {

using console_records::kInputHandle;
using console_records::kOutputHandle;

// Drops the fraction: 1,950 us gives 1 ms. Events closer together than a millisecond can bear the
// same time, so their order in the list is what tells them apart.
std::int64_t ElapsedMs(const State& console) { return console.elapsedUs / 1000; }

class SimulatedStdout final : public ConsoleStreamBuf {
protected:
    // The index counts failed writes too, so FailWritesFrom and SlowWrite mean the same write by
    // the same number. The event is recorded before any delay is added and so bears the time the
    // write began. A failing write still takes its delay, but leaves the screen as it was.
    bool WriteToConsole(const char* bytes, std::size_t count) override {
        State& console = TheConsole();
        const std::size_t index = console.writes++;
        const bool fails = index >= console.failWritesFrom;
        console.events.push_back(
            Event{EventKind::Write, ElapsedMs(console), {}, !fails, std::string(bytes, count)});
        if (auto slow = console.slowWrites.find(index); slow != console.slowWrites.end()) {
            console.elapsedUs += slow->second * 1000;
        }
        if (fails) {
            return false;
        }
        PutOnScreen(console, bytes, count);
        return true;
    }

    // Costs no virtual time, and reports success to the stream even once writes fail.
    int sync() override {
        State& console = TheConsole();
        console.events.push_back(Event{EventKind::Flush, ElapsedMs(console), {}, true, {}});
        return 0;
    }
};

}  // namespace

// One buffer serves every call: it looks up TheConsole at each write and holds no console state
// itself.
void AttachStandardOutput() {
    static SimulatedStdout* const stream = new SimulatedStdout;  // outlives std::cout's use
    std::cout.rdbuf(stream);
    std::cout.clear();
}

}  // namespace simulated

using simulated::State;
using simulated::TheConsole;

HANDLE GetStdHandle(DWORD nStdHandle) {
    switch (nStdHandle) {
        case STD_INPUT_HANDLE:
            return simulated::kInputHandle;
        case STD_OUTPUT_HANDLE:
        case STD_ERROR_HANDLE:
            return simulated::kOutputHandle;
        default:
            return INVALID_HANDLE_VALUE;
    }
}

BOOL SetConsoleCursorPosition(HANDLE hConsoleOutput, COORD dwCursorPosition) {
    if (hConsoleOutput != simulated::kOutputHandle) {
        return FALSE;
    }
    State& console = TheConsole();
    // Cells count from 0: at 80 by 25, (79, 24) is the last one accepted and (80, 0) is refused.
    const bool inside = dwCursorPosition.X >= 0 && dwCursorPosition.Y >= 0 &&
                        dwCursorPosition.X < console.setup.width &&
                        dwCursorPosition.Y < console.setup.height;
    // Recorded before the refusal, so that a test sees bad placements too; the cursor then stays
    // where it was.
    console.events.push_back(simulated::Event{
        simulated::EventKind::Place, simulated::ElapsedMs(console), dwCursorPosition, inside, {}});
    if (!inside) {
        return FALSE;
    }
    console.cursor = dwCursorPosition;
    return TRUE;
}

BOOL GetNumberOfConsoleInputEvents(HANDLE hConsoleInput, LPDWORD lpcNumberOfEvents) {
    if (hConsoleInput != simulated::kInputHandle) {
        return FALSE;
    }
    State& console = TheConsole();
    // Counting leaves peekedOrRead alone: a program that only counts does not start the input of a
    // console that fills once first peeked or read.
    simulated::DeliverDueInput(console);
    // Holds for one call and leaves the queue untouched; the next count is the real one.
    if (console.hugeCount) {
        console.hugeCount = false;
        *lpcNumberOfEvents = std::numeric_limits<DWORD>::max();
        return TRUE;
    }
    *lpcNumberOfEvents = static_cast<DWORD>(console.queue.size());
    return TRUE;
}

BOOL PeekConsoleInputA(HANDLE hConsoleInput, PINPUT_RECORD lpBuffer, DWORD nLength,
                       LPDWORD lpNumberOfEventsRead) {
    *lpNumberOfEventsRead = 0;
    if (hConsoleInput != simulated::kInputHandle) {
        return FALSE;
    }
    State& console = TheConsole();
    // Must come before the delivery, which may hold records back until this is set.
    console.peekedOrRead = true;
    simulated::DeliverDueInput(console);
    // With room for 10 and 3 queued, 3 are copied. An empty queue gives 0 and still TRUE, without
    // moving the clock.
    const auto count = std::min<std::size_t>(nLength, console.queue.size());
    std::copy_n(console.queue.begin(), count, lpBuffer);
    *lpNumberOfEventsRead = static_cast<DWORD>(count);
    return TRUE;
}

BOOL ReadConsoleInputA(HANDLE hConsoleInput, PINPUT_RECORD lpBuffer, DWORD nLength,
                       LPDWORD lpNumberOfEventsRead) {
    *lpNumberOfEventsRead = 0;
    if (hConsoleInput != simulated::kInputHandle || nLength == 0) {
        return FALSE;
    }
    State& console = TheConsole();
    console.peekedOrRead = true;
    simulated::DeliverDueInput(console);
    if (console.queue.empty()) {
        // A real console would block; here time jumps to the next scripted record.
        if (console.scheduled.empty()) {
            throw simulated::Stalled("ReadConsoleInputA waits for input that never comes");
        }
        // At 100,000 us, a record due at 250 ms moves the clock to 250,000 us; taking the larger
        // value keeps time from running backwards.
        console.elapsedUs = std::max(console.elapsedUs, console.scheduled.front().atMs * 1000);
        simulated::DeliverDueInput(console);
    }
    const auto count = std::min<std::size_t>(nLength, console.queue.size());
    std::copy_n(console.queue.begin(), count, lpBuffer);
    // Only the records copied leave the queue; the rest wait for the next read.
    console.queue.erase(console.queue.begin(),
                        console.queue.begin() + static_cast<std::ptrdiff_t>(count));
    *lpNumberOfEventsRead = static_cast<DWORD>(count);
    return TRUE;
}

DWORD timeGetTime(void) {
    State& console = TheConsole();
    // Ends a loop that polls the clock for ever: at 100 us a reading, the default limit is passed
    // after about six million readings.
    if (console.elapsedUs > console.setup.timeLimitMs * 1000) {
        throw simulated::Stalled("the run outlived its time limit");
    }
    // Wraps as a 32-bit counter does: started at 4,294,967,290, it reads 4 after 10 ms.
    const auto reading =
        static_cast<DWORD>(console.setup.clockStart + static_cast<DWORD>(console.elapsedUs / 1000));
    // Charged after the reading is taken, so a first reading at time zero is exactly clockStart.
    console.elapsedUs += simulated::kClockReadCostUs;
    return reading;
}

// Stands in for the C runtime's `system`: records the command and answers as set up.
extern "C" int system(const char* command) {
    State& console = TheConsole();
    // A null command asks whether an interpreter exists: a set-up result of -1 answers no, any
    // other yes, and no event is recorded.
    if (command == nullptr) {
        return console.setup.systemResult == -1 ? 0 : 1;
    }
    console.events.push_back(simulated::Event{
        simulated::EventKind::System, simulated::ElapsedMs(console), {}, true, command});
    return console.setup.systemResult;
}
