// Running the whole program over the simulated console, and reading back what it did.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "platform/simulated/simulated_console.h"
#include "steering/heading.h"
#include "steering/steering_loop.h"

struct ScriptedInput {
    std::int64_t atMs;
    INPUT_RECORD record;
};

inline int RunScript(const simulated::Setup& setup, const std::vector<ScriptedInput>& input) {
    simulated::Reset(setup);
    for (const auto& [atMs, record] : input) {
        simulated::QueueInput(atMs, record);
    }
    return RunStar();
}

inline std::vector<simulated::Event> EventsOf(simulated::EventKind kind) {
    std::vector<simulated::Event> found;
    for (const auto& event : simulated::Events()) {
        if (event.kind == kind) {
            found.push_back(event);
        }
    }
    return found;
}

// The cell of every star drawn: the first one, then one per tick.
inline std::vector<Cell> StarPath() {
    std::vector<Cell> path;
    Cell placed{};
    for (const auto& event : simulated::Events()) {
        if (event.kind == simulated::EventKind::Place) {
            placed = {event.cell.X, event.cell.Y};
        } else if (event.kind == simulated::EventKind::Write && event.text == "*") {
            path.push_back(placed);
        }
    }
    return path;
}
