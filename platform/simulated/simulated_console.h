// A console held in memory, for tests: a screen buffer with a cursor, an input queue fed from
// a script, a virtual millisecond clock, the standard output stream and `system`. The program
// reaches it through the ordinary platform calls; a test sets it up and looks inside here.
//
// Time is virtual and advances only as the program runs: every clock reading costs a little
// (kClockReadCostUs), and a test may make chosen writes slow. Nothing waits for real.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/layer/console_api.h"

namespace simulated {

inline constexpr std::int64_t kClockReadCostUs = 100;

struct Setup {
    int width = 80;
    int height = 25;
    std::vector<std::string> screen;     // initial rows from the top; the rest is blank
    DWORD clockStart = 0;                // the first reading of timeGetTime
    int systemResult = 0;                // what `system` returns
    std::int64_t timeLimitMs = 600'000;  // a run still going then is a failed test
    bool takeStandardOutput = true;      // make std::cout write to this console
    // Queues and counts no input until the program first peeks or reads, as Wine's console
    // on a Unix terminal does: it starts reading the terminal only then.
    bool fillsOnceFirstPeekedOrRead = false;
};

enum class EventKind { Place, Write, Flush, System };

// One thing the program did to the console, in order.
struct Event {
    EventKind kind;
    std::int64_t atMs;      // virtual time since the start, in whole milliseconds
    COORD cell{};           // Place: the cell asked for
    bool succeeded = true;  // Place: accepted; Write: reached the screen
    std::string text;       // Write: the bytes; System: the command
};

// Thrown when the program would wait for ever or outlives the setup's time limit.
struct Stalled : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A fresh console; std::cout writes to it from now on, unless the setup says otherwise.
void Reset(const Setup& setup = {});

// Makes `record` arrive in the input queue once the virtual time reaches `atMs`.
void QueueInput(std::int64_t atMs, const INPUT_RECORD& record);
// Makes every write from the `index`-th on (0 is the first) fail.
void FailWritesFrom(std::size_t index);
// Makes the `index`-th write take `ms` of virtual time.
void SlowWrite(std::size_t index, std::int64_t ms);
// Makes the next count of pending input be too large for any snapshot.
void ReportHugeInputCount();

std::int64_t NowMs();
COORD Cursor();
std::string Row(int y);
std::vector<std::string> Screen();
const std::vector<Event>& Events();
std::vector<INPUT_RECORD> PendingInput();  // arrived and not yet read, oldest first

// Input records, as a console makes them.
INPUT_RECORD KeyDown(WORD virtualKeyCode, CHAR character = 0);
INPUT_RECORD KeyUp(WORD virtualKeyCode, CHAR character = 0);
INPUT_RECORD MouseMove(SHORT x, SHORT y);
INPUT_RECORD WindowSize(SHORT width, SHORT height);
INPUT_RECORD Focus(bool gained);
INPUT_RECORD Menu(UINT commandId);

}  // namespace simulated
