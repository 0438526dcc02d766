// What the simulated console keeps, shared by its control side and its platform calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "platform/simulated/simulated_console.h"

namespace simulated {

struct ScheduledInput {
    std::int64_t atMs;
    INPUT_RECORD record;
};

struct State {
    Setup setup;
    std::vector<std::string> rows;
    COORD cursor{0, 0};
    std::int64_t elapsedUs = 0;
    std::deque<ScheduledInput> scheduled;  // by arrival time, ties in queueing order
    std::deque<INPUT_RECORD> queue;
    std::vector<Event> events;
    std::size_t writes = 0;
    std::size_t failWritesFrom = SIZE_MAX;
    std::map<std::size_t, std::int64_t> slowWrites;
    bool hugeCount = false;
    bool peekedOrRead = false;
};

State& TheConsole();

// Moves the scheduled records whose time has come into the input queue, once the console
// takes input at all.
void DeliverDueInput(State& console);

// Writes bytes at the cursor as a console does: advancing, wrapping at the right edge,
// scrolling at the bottom, and obeying carriage return and line feed.
void PutOnScreen(State& console, const char* bytes, std::size_t count);

// Installs the console's stream as std::cout's.
void AttachStandardOutput();

}  // namespace simulated
