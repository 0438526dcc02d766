/*
 * Keeps a console in memory, with its screen, cursor, input and clock, in one State that all the
 * functions share. Reset comes first, as it gives the rows the size that PutOnScreen relies on.
 * Input waits in a schedule ordered by time, and DeliverDueInput moves it to the queue once the
 * clock reaches it.
 */
#include <algorithm>

#include "platform/layer/console_records.h"
#include "platform/simulated/simulated_state.h"

namespace simulated {

State& TheConsole() {
    // Never destroyed: std::cout may still point into it while the process exits.
    static State* const console = new State;
    return *console;
}

void Reset(const Setup& setup) {
    State& console = TheConsole();
    // Replaces the whole state, so input, events and write failures set up earlier are gone;
    // anything scheduled before a Reset is lost.
    console = State{};
    console.setup = setup;
    console.rows.assign(static_cast<std::size_t>(setup.height),
                        std::string(static_cast<std::size_t>(setup.width), ' '));
    for (std::size_t y = 0; y < setup.screen.size() && y < console.rows.size(); ++y) {
        const std::string& text = setup.screen[y];
        // Text is cut to the row's width, and a shorter one keeps its trailing spaces, so every
        // row stays exactly as wide as the screen.
        std::copy_n(text.begin(), std::min(text.size(), console.rows[y].size()),
                    console.rows[y].begin());
    }
    if (setup.takeStandardOutput) {
        AttachStandardOutput();
    }
}

void QueueInput(std::int64_t atMs, const INPUT_RECORD& record) {
    auto& scheduled = TheConsole().scheduled;
    // Finds the place after any input of the same time, so equal times keep their queuing order: a
    // new 20 goes last into 10, 20, 20. The readers stop at the first input not yet due, and so
    // need this order.
    auto later = std::upper_bound(
        scheduled.begin(), scheduled.end(), atMs,
        [](std::int64_t at, const ScheduledInput& input) { return at < input.atMs; });
    scheduled.insert(later, ScheduledInput{atMs, record});
}

void FailWritesFrom(std::size_t index) { TheConsole().failWritesFrom = index; }

void SlowWrite(std::size_t index, std::int64_t ms) { TheConsole().slowWrites[index] = ms; }

void ReportHugeInputCount() { TheConsole().hugeCount = true; }

// Rounds down: 1999 microseconds are still 1 ms.
std::int64_t NowMs() { return TheConsole().elapsedUs / 1000; }

COORD Cursor() { return TheConsole().cursor; }

std::string Row(int y) { return TheConsole().rows.at(static_cast<std::size_t>(y)); }

std::vector<std::string> Screen() { return TheConsole().rows; }

const std::vector<Event>& Events() { return TheConsole().events; }

// Copies the queue and then the due input still in the schedule, moving neither; input held back
// until the first peek or read is therefore included.
std::vector<INPUT_RECORD> PendingInput() {
    const State& console = TheConsole();
    std::vector<INPUT_RECORD> pending(console.queue.begin(), console.queue.end());
    for (const auto& input : console.scheduled) {
        if (input.atMs * 1000 > console.elapsedUs) {
            break;
        }
        pending.push_back(input.record);
    }
    return pending;
}

void DeliverDueInput(State& console) {
    // Held input stays scheduled, and whatever has fallen due by then arrives together after the
    // first peek or read.
    if (console.setup.fillsOnceFirstPeekedOrRead && !console.peekedOrRead) {
        return;
    }
    while (!console.scheduled.empty() &&
           console.scheduled.front().atMs * 1000 <= console.elapsedUs) {
        console.queue.push_back(console.scheduled.front().record);
        console.scheduled.pop_front();
    }
}

void PutOnScreen(State& console, const char* bytes, std::size_t count) {
    const auto width = static_cast<SHORT>(console.setup.width);
    const auto height = static_cast<SHORT>(console.setup.height);
    COORD& cursor = console.cursor;
    auto lineFeed = [&] {
        // On the last row the screen scrolls instead: with 25 rows and Y at 24, the top row goes,
        // a blank one is added below, and Y stays 24.
        if (cursor.Y + 1 < height) {
            ++cursor.Y;
            return;
        }
        console.rows.erase(console.rows.begin());
        console.rows.emplace_back(static_cast<std::size_t>(width), ' ');
    };
    for (std::size_t i = 0; i < count; ++i) {
        switch (bytes[i]) {
            case '\r':
                cursor.X = 0;
                break;
            case '\n':
                lineFeed();
                break;
            default:
                std::string& row = console.rows[static_cast<std::size_t>(cursor.Y)];
                row[static_cast<std::size_t>(cursor.X)] = bytes[i];
                // Wraps as soon as the last column is filled, which keeps X inside the row for the
                // next character. At width 80, a character at X 79 moves the cursor to column 0 of
                // the next row, so a "\r\n" right after a full line leaves a blank one.
                if (++cursor.X == width) {
                    cursor.X = 0;
                    lineFeed();
                }
        }
    }
}

INPUT_RECORD KeyDown(WORD virtualKeyCode, CHAR character) {
    return console_records::KeyRecord(true, virtualKeyCode, character);
}

INPUT_RECORD KeyUp(WORD virtualKeyCode, CHAR character) {
    return console_records::KeyRecord(false, virtualKeyCode, character);
}

INPUT_RECORD MouseMove(SHORT x, SHORT y) {
    INPUT_RECORD record{};
    record.EventType = MOUSE_EVENT;
    record.Event.MouseEvent.dwMousePosition = {x, y};
    record.Event.MouseEvent.dwEventFlags = 0x0001;  // MOUSE_MOVED
    return record;
}

INPUT_RECORD WindowSize(SHORT width, SHORT height) {
    INPUT_RECORD record{};
    record.EventType = WINDOW_BUFFER_SIZE_EVENT;
    record.Event.WindowBufferSizeEvent.dwSize = {width, height};
    return record;
}

INPUT_RECORD Focus(bool gained) {
    INPUT_RECORD record{};
    record.EventType = FOCUS_EVENT;
    record.Event.FocusEvent.bSetFocus = gained ? TRUE : FALSE;
    return record;
}

INPUT_RECORD Menu(UINT commandId) {
    INPUT_RECORD record{};
    record.EventType = MENU_EVENT;
    record.Event.MenuEvent.dwCommandId = commandId;
    return record;
}

}  // namespace simulated
