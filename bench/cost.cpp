#include "cost.h"

#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>

#include "process_stats.h"
#include "tick_clock.h"
#include "timed_session.h"

namespace {

// The stars before it come during start-up.
constexpr std::size_t kSteady = 3;

std::string WinePrefix(const ProgramUnderTest& program) {
    for (const auto& entry : program.env) {
        if (entry.starts_with("WINEPREFIX=")) {
            return entry.substr(entry.find('=') + 1);
        }
    }
    return "";
}

std::map<pid_t, double> CpuOf(const std::vector<pid_t>& pids) {
    std::map<pid_t, double> cpu;
    for (const pid_t pid : pids) {
        cpu[pid] = CpuSeconds(pid);
    }
    return cpu;
}

std::optional<std::string> Strace() {
    for (const char* path : {"/usr/bin/strace", "/bin/strace"}) {
        if (access(path, X_OK) == 0) {
            return path;
        }
    }
    return std::nullopt;
}

// System calls of one run of `ticks` ticks, by name, as strace -f -c counts them.
std::map<std::string, long> CountSystemCalls(const ProgramUnderTest& program,
                                             const std::string& strace, int ticks) {
    char path[] = "/tmp/star-bench-strace-XXXXXX";
    close(mkstemp(path));
    ProgramUnderTest traced = program;
    traced.command = {strace, "-f", "-c", "-o", path};
    traced.command.insert(traced.command.end(), program.command.begin(), program.command.end());
    {
        TimedSession star(traced, false);
        star.ReadUntilStars(1);
        star.Type("\x1b[C");
        star.ReadUntilStars(static_cast<std::size_t>(ticks) + 1, std::chrono::seconds(ticks));
        star.End();
    }
    std::map<std::string, long> calls;
    std::ifstream report(path);
    for (std::string line; std::getline(report, line);) {
        std::istringstream words(line);
        std::vector<std::string> fields;
        for (std::string word; words >> word;) {
            fields.push_back(word);
        }
        // % time, seconds, usecs/call, calls, [errors,] name
        if (fields.size() >= 5 && std::isdigit(static_cast<unsigned char>(fields[0][0]))) {
            calls[fields.back()] = std::atol(fields[3].c_str());
        }
    }
    std::remove(path);
    return calls;
}

}  // namespace

void MeasureMemoryAndCpu(const ProgramUnderTest& program, const ProgramUnderTest& baseline,
                         int ticks, Report& report) {
    const std::string memory = "peak resident memory (VmHWM, summed over the run's processes)";
    const std::string cpu = "CPU per tick, summed over the same";
    const std::string reader = "CPU of star's other threads (the reader) with no key";
    const std::string plainMemory = "peak resident memory, plain C program";
    if (!HaveProc()) {
        for (const auto& name : {memory, plainMemory, cpu}) {
            report.figures.push_back({.build = program.name, .name = name, .note = "no /proc"});
        }
        return;
    }
    const std::string prefix = WinePrefix(program);
    // What serves a Wine prefix may have run before: only the run's own CPU is counted.
    TimedSession star(program, false);
    star.ReadUntilStars(kSteady);
    const std::size_t from = star.Timeline().Stars().size();
    const auto before = CpuOf(RunProcesses(star.Pid(), prefix));
    const double readerBefore = OtherThreadsCpuSeconds(star.Pid());
    star.ReadUntilStars(from + static_cast<std::size_t>(ticks),
                        kTick * ticks + std::chrono::seconds(5));
    const double readerAfter = OtherThreadsCpuSeconds(star.Pid());
    const double ticked = double(star.Timeline().Stars().size() - from);
    long peakKiB = 0;
    double seconds = 0;
    const auto pids = RunProcesses(star.Pid(), prefix);
    for (const auto& [pid, after] : CpuOf(pids)) {
        peakKiB += std::max(0L, PeakResidentKiB(pid));
        const auto was = before.find(pid);
        seconds += after - (was == before.end() ? 0 : was->second);
    }
    star.End();

    const std::string processes =
        std::to_string(pids.size()) + (pids.size() == 1 ? " process" : " processes");
    report.figures.push_back({.build = program.name,
                              .name = memory,
                              .value = double(peakKiB),
                              .unit = "KiB",
                              .bound = program.wine ? "" : "goal < 4096 KiB",
                              .note = processes});
    TimedSession c(baseline, false);
    c.ReadUntilStars(1);
    report.figures.push_back({.build = program.name,
                              .name = plainMemory,
                              .value = double(PeakResidentKiB(c.Pid())),
                              .unit = "KiB"});
    c.EndWithLine();
    report.figures.push_back({.build = program.name,
                              .name = cpu,
                              .value = seconds / ticked,
                              .unit = "s",
                              .bound = "0.25 s: the wait between ticks is a busy loop, by design",
                              .note = processes});
    if (!program.wine) {
        char over[32];
        std::snprintf(over, sizeof over, "over %.0f s", ticked * kTickMs / 1000);
        report.figures.push_back({.build = program.name,
                                  .name = reader,
                                  .value = readerAfter - readerBefore,
                                  .unit = "s",
                                  .bound = "none: it sleeps in poll until a byte comes",
                                  .note = over});
    }
}

void MeasureSystemCalls(const ProgramUnderTest& program, Report& report) {
    const auto strace = Strace();
    if (!strace) {
        report.figures.push_back({.build = program.name,
                                  .name = "system calls per tick, total",
                                  .note = "strace not found"});
        return;
    }
    constexpr int kShort = 6, kLong = 36;  // moving right, still inside the window
    const auto few = CountSystemCalls(program, *strace, kShort);
    const auto many = CountSystemCalls(program, *strace, kLong);
    std::vector<std::string> names = {"total"};
    for (const auto& [name, count] : many) {
        if (name != "total") {
            names.push_back(name);
        }
    }
    for (const auto& name : names) {
        const auto before = few.find(name);
        const long more = many.at(name) - (before == few.end() ? 0 : before->second);
        // A few calls more in one run than the other are start or end, not the ticks.
        if (name != "total" && std::labs(more) < 5) {
            continue;
        }
        const double perTick = double(more) / (kLong - kShort);
        Figure figure{.build = program.name,
                      .name = "system calls per tick, " + name,
                      .value = perTick,
                      .unit = "",
                      .note = "strace -f -c, every thread"};
        if (name == "total") {
            figure.bound = "goal 4: two placements, two characters; reading none while no key";
        }
        report.figures.push_back(figure);
    }
}
