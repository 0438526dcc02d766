// The benchmark's one table: every figure it measured, for each build, with the goal it is
// held against as a number and a direction, and the verdict. The text table and the JSON are
// both printed from it, together with the machine's state and the Esc runs the picture is
// drawn from; --check holds every figure to its goal.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

struct Goal {
    enum class Direction { AtMost, AtLeast };
    Direction direction = Direction::AtMost;
    double limit = 0;      // in the figure's unit; what the baseline may be exceeded by, if any
    std::string baseline;  // the figure of the same build it is relative to, or empty
    std::string why;       // what the limit is made of
};

inline Goal AtMost(double limit, std::string why = "") {
    return {.direction = Goal::Direction::AtMost, .limit = limit, .why = std::move(why)};
}
inline Goal AtLeast(double limit, std::string why = "") {
    return {.direction = Goal::Direction::AtLeast, .limit = limit, .why = std::move(why)};
}
// At most `baseline`'s value plus `allowance`.
inline Goal AtMostAbove(std::string baseline, double allowance, std::string why = "") {
    return {.direction = Goal::Direction::AtMost,
            .limit = allowance,
            .baseline = std::move(baseline),
            .why = std::move(why)};
}

struct Figure {
    std::string build;            // "native", "static", "Wine"
    std::string name;             // what was measured, as the table shows it
    std::optional<double> value;  // none when it cannot be measured here
    std::string unit;             // "ms", "KiB", "s", or empty for a count
    std::optional<Goal> goal;     // none: reported, not held to anything
    std::string note;             // what qualifies the value, or why there is none
};

// One run ended with Esc: where in the tick it was typed, and what came of it.
struct EscRun {
    std::string build;
    std::string terminal;  // "protocol" or "plain": whether the terminal offers the protocol
    bool pushed = false;   // star turned the protocol's key reports on
    double phaseMs = 0;    // how far into its tick Esc was typed
    double toNewlineMs = 0;
    double tickLateMs = 0;  // how long after its tick's start the tick that took Esc drew
};

struct Report {
    std::vector<std::pair<std::string, std::string>> machine;  // name, value: printed first
    std::vector<Figure> figures;
    std::vector<EscRun> escRuns;
};

// Median, 99th percentile and worst of a sample.
struct Spread {
    double median = 0;
    double p99 = 0;
    double worst = 0;
    std::size_t count = 0;
};
Spread SpreadOf(std::vector<double> values);

// Adds "<name>, median" and "<name>, worst" (and the 99th percentile when asked for), each
// with its goal.
void AddSpread(Report& report, const Figure& figure, const Spread& spread,
               const std::optional<Goal>& median = std::nullopt,
               const std::optional<Goal>& worst = std::nullopt, bool p99 = false);

enum class Verdict { NoGoal, Met, Missed, Unmeasured };
Verdict VerdictOf(const Report& report, const Figure& figure);

void PrintTable(const Report& report);
void PrintJson(const Report& report);
// Each figure that missed its goal, one line each on standard error; how many.
std::size_t PrintMisses(const Report& report);
