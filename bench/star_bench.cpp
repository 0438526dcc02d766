// Measures star from the outside, as a person at the terminal feels it: each build (the
// terminal build on glibc, the static one on musl, and star.exe under Wine) in a
// pseudo-terminal of fixed size, driven with keys, every byte it writes timestamped. Each
// figure is printed with its goal and whether it met it; with --check, a missed goal fails
// the run. star misbehaving fails it too, with what happened and how to replay the case.
#include <signal.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <string>

#include "bench_session.h"
#include "cost.h"
#include "formatted.h"
#include "machine.h"
#include "pacing.h"
#include "platform/terminal/keys/key_timing.h"
#include "program_under_test.h"
#include "report.h"
#include "start_up.h"
#include "system_calls.h"
#include "whole_number.h"

namespace {

struct Options {
    bool json = false;
    bool check = false;
    int ticks = 200;
    int startUpRuns = 200;
    int escRuns = 24;
    int costTicks = 40;
    std::uint32_t seed = std::random_device{}();
    std::string only;  // a case's name, or the start of some: only those run
    std::string baseline = STAR_BASELINE;
    std::string staticStar, staticBaseline;
    std::string wineExe, winePrefix;
};

constexpr const char* kUsage =
    "usage: star_bench [--json] [--check] [--ticks N] [--runs N] [--esc-runs N] [--seed N]\n"
    "                  [--case NAME] [--static STAR BASELINE] [--wine STAR.EXE PREFIX]\n";

// Reads the number `text` into `value`, no less than `least`; false when it is no number.
template <typename T>
bool ReadNumber(const char* text, T least, T& value) {
    const auto number = WholeNumber<T>(text);
    if (number) {
        value = std::max(least, *number);
    }
    return number.has_value();
}

bool Parse(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const int values = argc - i - 1;
        bool read = true;
        if (arg == "--json") {
            options.json = true;
        } else if (arg == "--check") {
            options.check = true;
        } else if (arg == "--ticks" && values >= 1) {
            read = ReadNumber(argv[++i], 8, options.ticks);
        } else if (arg == "--runs" && values >= 1) {
            read = ReadNumber(argv[++i], 1, options.startUpRuns);
        } else if (arg == "--esc-runs" && values >= 1) {
            read = ReadNumber(argv[++i], 1, options.escRuns);
        } else if (arg == "--seed" && values >= 1) {
            read = ReadNumber(argv[++i], std::uint32_t{0}, options.seed);
        } else if (arg == "--case" && values >= 1) {
            options.only = argv[++i];
        } else if (arg == "--static" && values >= 2) {
            options.staticStar = argv[++i];
            options.staticBaseline = argv[++i];
        } else if (arg == "--wine" && values >= 2) {
            options.wineExe = argv[++i];
            options.winePrefix = argv[++i];
        } else {
            return false;
        }
        if (!read) {
            return false;
        }
    }
    return true;
}

// One thing measured of one build: by its name alone it can be run again, with the same
// phases, since its random numbers come from the seed and the name.
struct Case {
    std::string name;  // "native/esc-plain"
    std::function<void(std::mt19937&, Report&)> measure;
};

std::mt19937 RandomFor(std::uint32_t seed, const std::string& name) {
    std::seed_seq sequence(name.begin(), name.end());
    std::vector<std::uint32_t> words(1);
    sequence.generate(words.begin(), words.end());
    return std::mt19937(seed ^ words[0]);
}

struct Build {
    ProgramUnderTest program;
    ProgramUnderTest baseline;  // the plain C program linked the same way
    std::string winePrefix;
};

std::vector<Case> CasesOf(const Build& build, const Options& options) {
    const ProgramUnderTest& program = build.program;
    const std::string prefix = program.name + "/";
    std::vector<Case> cases;
    cases.push_back({prefix + "start-up", [&](std::mt19937&, Report& report) {
                         MeasureStartUp(program, build.baseline, options.startUpRuns, report);
                     }});
    if (!program.wine) {
        cases.push_back({prefix + "system-calls-to-first-star", [&](std::mt19937&, Report& r) {
                             MeasureSystemCallsToFirstStar(program, build.baseline, r);
                         }});
    }
    cases.push_back({prefix + "cost", [&](std::mt19937&, Report& report) {
                         MeasureMemoryAndCpu(program, build.winePrefix, options.costTicks, report);
                     }});
    if (program.name == "static") {
        return cases;  // start-up and memory beside its own C program; the rest as native
    }
    const bool held = !program.wine;  // Wine's console is not ours to hold to goals
    cases.push_back({prefix + "ticks", [&, held](std::mt19937& random, Report& report) {
                         MeasureTicksAndArrows(program, options.ticks, held, random, report);
                     }});
    // Wine's console takes a lone Esc as it comes; the terminal backend lets a bare ESC stand
    // a while first, since it may be the start of a sequence cut short.
    const std::optional<int> loneEsc =
        program.wine ? std::nullopt : std::optional(terminal::kLoneEscMs);
    cases.push_back({prefix + "esc-plain", [&, held, loneEsc](std::mt19937& random, Report& r) {
                         MeasureEsc(program, false, loneEsc, options.escRuns, held, random, r);
                     }});
    if (!program.wine) {
        cases.push_back({prefix + "esc-protocol", [&](std::mt19937& random, Report& report) {
                             MeasureEsc(program, true, std::nullopt, options.escRuns, true, random,
                                        report);
                         }});
        cases.push_back({prefix + "system-calls-per-tick", [&](std::mt19937&, Report& report) {
                             MeasureSystemCallsPerTick(program, report);
                         }});
    }
    return cases;
}

void PrintFailure(const std::string& name, const Misbehaviour& wrong, const Options& options) {
    Complain("star_bench: case " + name + (wrong.context.empty() ? "" : ", ") + wrong.context +
             ": star misbehaved: " + wrong.what() + "\n  " + wrong.state +
             "\n  replay: scripts/bench --case " + name + " --seed " +
             std::to_string(options.seed) + "\n");
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!Parse(argc, argv, options)) {
        Complain(kUsage);
        return 2;
    }
    // A write to a pipe whose reader has gone must fail, not end the benchmark.
    if (signal(SIGPIPE, SIG_IGN) == SIG_ERR) {
        Complain("star_bench: cannot ignore SIGPIPE\n");
        return 1;
    }

    std::vector<Build> builds;
    builds.push_back({.program = NativeStar(),
                      .baseline = {.name = "plain C program", .command = {options.baseline}}});
    builds.back().program.name = "native";
    if (!options.staticStar.empty()) {
        ProgramUnderTest program = NativeStar();
        program.name = "static";
        program.command = {options.staticStar};
        builds.push_back(
            {.program = program,
             .baseline = {.name = "static plain C program", .command = {options.staticBaseline}}});
    }
    if (!options.wineExe.empty()) {
        builds.push_back({.program = WineStar(options.wineExe, options.winePrefix),
                          .baseline = builds.front().baseline,
                          .winePrefix = options.winePrefix});
        if (!builds.back().program.unavailable.empty()) {
            Complain("star_bench: --wine: " + builds.back().program.unavailable + "\n");
            return 2;
        }
        StartWineServer();  // before any run, so that no run's time includes it
    }

    Report report;
    report.machine = {{"star", "80x25 pseudo-terminal, " + std::to_string(options.ticks) +
                                   " ticks, " + std::to_string(options.startUpRuns) +
                                   " start-up runs a build (Wine: a fifth as many), " +
                                   std::to_string(options.escRuns) + " Esc runs a terminal"},
                      {"seed", std::to_string(options.seed)},
                      {"cores", CoresAvailable()},
                      {"load average at start", LoadAverage()}};
    std::size_t ran = 0;
    for (const auto& build : builds) {
        for (const auto& c : CasesOf(build, options)) {
            if (!c.name.starts_with(options.only)) {
                continue;
            }
            ++ran;
            std::mt19937 random = RandomFor(options.seed, c.name);
            try {
                c.measure(random, report);
            } catch (const Misbehaviour& wrong) {
                PrintFailure(c.name, wrong, options);
                return 1;
            } catch (const std::exception& error) {
                Complain("star_bench: case " + c.name + ": " + error.what() + "\n");
                return 1;
            }
        }
    }
    if (ran == 0) {
        Complain("star_bench: no case is named " + options.only + "\n");
        return 2;
    }
    report.machine.push_back({"load average at end", LoadAverage()});
    options.json ? PrintJson(report) : PrintTable(report);
    const std::size_t missed = options.check ? PrintMisses(report) : 0;
    return missed == 0 ? 0 : 1;
}
