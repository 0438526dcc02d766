// The benchmark's one table: every figure it measured, for each build, with the goal it is
// held against or the bound that holds for it. The text table and the JSON are both printed
// from it, together with the machine's state and the Esc runs the picture is drawn from.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

struct Figure {
    std::string build;            // "native", "Wine"
    std::string name;             // what was measured, as the table shows it
    std::optional<double> value;  // none when it cannot be measured here
    std::string unit;             // "ms", "KiB", "s", or empty for a count
    std::string bound;            // the goal, or the bound that holds; may be empty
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

// Adds "<name>, median" and "<name>, worst" (and the 99th percentile when asked for); the
// figure's bound is the worst's.
void AddSpread(Report& report, const Figure& figure, const Spread& spread,
               const std::string& medianBound = "", bool p99 = false);

void PrintTable(const Report& report);
void PrintJson(const Report& report);
