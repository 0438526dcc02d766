// Measures star from the outside, as a person at the terminal feels it: each build (the
// terminal build, and star.exe under Wine) in a pseudo-terminal of fixed size, driven with
// keys, every byte it writes timestamped. It reports figures and asserts nothing about time;
// it fails only when star misbehaves.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "cost.h"
#include "machine.h"
#include "pacing.h"
#include "platform/terminal/keys/key_assembly.h"
#include "program_under_test.h"
#include "report.h"
#include "start_up.h"
#include "tick_clock.h"
#include "timed_session.h"

namespace {

struct Options {
    bool json = false;
    int ticks = 200;
    int startUpRuns = 21;
    int escRuns = 24;
    int costTicks = 40;
    std::uint32_t seed = std::random_device{}();
    std::string wineExe;
};

constexpr const char* kUsage =
    "usage: star_bench [--json] [--ticks N] [--runs N] [--esc-runs N] [--seed N] "
    "[--wine star.exe]\n";

bool Parse(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--json") {
            options.json = true;
        } else if (arg == "--ticks" && hasValue) {
            options.ticks = std::max(8, std::atoi(argv[++i]));
        } else if (arg == "--runs" && hasValue) {
            options.startUpRuns = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--esc-runs" && hasValue) {
            options.escRuns = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--seed" && hasValue) {
            options.seed = static_cast<std::uint32_t>(std::strtoul(argv[++i], nullptr, 10));
        } else if (arg == "--wine" && hasValue) {
            options.wineExe = argv[++i];
        } else {
            return false;
        }
    }
    return true;
}

std::string Ms(int ms) { return std::to_string(ms) + " ms"; }

void MeasureBuild(const ProgramUnderTest& program, const ProgramUnderTest& baseline,
                  const Options& options, std::mt19937& random, Report& report) {
    MeasureStartUp(program, baseline, options.startUpRuns, report);
    MeasureTicksAndArrows(program, options.ticks, random, report);
    const int twoTicks = 2 * static_cast<int>(kTickMs);
    const std::string delivered = "<= two ticks (" + Ms(twoTicks) + ") + delivery";
    if (program.wine) {
        // Wine's console takes a lone Esc as it comes.
        MeasureEsc(program, false, options.escRuns, delivered, random, report);
    } else {
        // A lone Esc may be the start of a sequence cut short: it is held that long first.
        const int hold = terminal::kSplitKeyHoldMs;
        MeasureEsc(program, false, options.escRuns,
                   "<= two ticks + the split-key hold (" + Ms(twoTicks + hold) + ")", random,
                   report);
        MeasureEsc(program, true, options.escRuns, delivered, random, report);
    }
    MeasureMemoryAndCpu(program, baseline, options.costTicks, report);
    if (!program.wine) {
        MeasureSystemCalls(program, report);
    }
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!Parse(argc, argv, options)) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    signal(SIGPIPE, SIG_IGN);

    std::vector<ProgramUnderTest> programs = {NativeStar()};
    programs.back().name = "native";
    if (!options.wineExe.empty()) {
        setenv("STAR_E2E_WINE_EXE", options.wineExe.c_str(), 1);
        programs.push_back(WineStar());
        if (!programs.back().unavailable.empty()) {
            std::fprintf(stderr, "star_bench: --wine: %s\n", programs.back().unavailable.c_str());
            return 2;
        }
        StartWineServer();  // before any run, so that no run's time includes it
    }
    const ProgramUnderTest baseline{.name = "plain C program", .command = {STAR_BASELINE}};

    Report report;
    report.machine = {
        {"star", "80x25 pseudo-terminal, " + std::to_string(options.ticks) + " ticks, " +
                     std::to_string(options.escRuns) + " Esc runs a terminal"},
        {"seed", std::to_string(options.seed)},
        {"cores", CoresAvailable()},
        {"load average at start", LoadAverage()}};
    std::mt19937 random(options.seed);
    try {
        for (const auto& program : programs) {
            MeasureBuild(program, baseline, options, random, report);
        }
    } catch (const Misbehaviour& error) {
        std::fprintf(stderr, "star_bench: star misbehaved: %s\n", error.what());
        return 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "star_bench: %s\n", error.what());
        return 1;
    }
    report.machine.push_back({"load average at end", LoadAverage()});
    if (options.json) {
        PrintJson(report);
    } else {
        PrintTable(report);
    }
    return 0;
}
