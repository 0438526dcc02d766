/*
 * Lets star run with no key typed and reads its processes' CPU time twice, once it has settled and
 * again after the ticks asked for; the difference, divided by the stars drawn between, is the cost
 * of a tick. Peak memory is read once, at the second reading. Both readings must come before the
 * run is ended, because a process's figures leave /proc with it.
 */
#include "cost.h"

#include <algorithm>
#include <map>

#include "bench_session.h"
#include "formatted.h"
#include "process_view.h"
#include "tick_clock.h"

namespace {

// The stars before it come during start-up.
constexpr std::size_t kSteady = 3;

// The session's processes and those serving the prefix, each pid once: one found both ways would
// otherwise count twice in the number of processes reported.
std::vector<pid_t> RunProcesses(pid_t session, const std::string& winePrefix) {
    std::vector<pid_t> pids = ProcessesOfSession(session);
    if (!winePrefix.empty()) {
        for (const pid_t pid : WineProcessesServing(winePrefix)) {
            if (std::find(pids.begin(), pids.end(), pid) == pids.end()) {
                pids.push_back(pid);
            }
        }
    }
    return pids;
}

// Keyed by pid, so that a later reading can be matched with an earlier one process by process.
std::map<pid_t, double> CpuOf(const std::vector<pid_t>& pids) {
    std::map<pid_t, double> cpu;
    for (const pid_t pid : pids) {
        cpu[pid] = CpuSeconds(pid);
    }
    return cpu;
}

}  // namespace

void MeasureMemoryAndCpu(const ProgramUnderTest& program, const std::string& winePrefix, int ticks,
                         Report& report) {
    const std::string memory = "peak resident memory (VmHWM, summed over the run's processes)";
    const std::string cpu = "CPU per tick, summed over the same";
    const std::string reader = "CPU of star's other threads (the reader) with no key";
    // Without /proc the two figures are still reported, with a note for a value, and no run is
    // started.
    if (!HaveProc()) {
        for (const auto& name : {memory, cpu}) {
            report.figures.push_back({.build = program.name, .name = name, .note = "no /proc"});
        }
        return;
    }
    // What serves a Wine prefix may have run before: only the run's own CPU is counted.
    StarSession star(OptionsFor(program, false));
    WaitForStars(star, kSteady);
    // The wait may have read more stars than it asked for, so the count starts from those really
    // there: with 4 drawn and 100 ticks, the next wait is for 104.
    const std::size_t from = star.StarsDrawn().size();
    const auto before = CpuOf(RunProcesses(star.Pid(), winePrefix));
    const double readerBefore = OtherThreadsCpuSeconds(star.Pid());
    WaitForStars(star, from + static_cast<std::size_t>(ticks),
                 kTick * ticks + std::chrono::seconds(5));
    // Read before End types Esc, which would wake the reader and add to its time.
    const double readerAfter = OtherThreadsCpuSeconds(star.Pid());
    // Stars may again have come beyond those awaited; dividing by `ticks` would then overstate the
    // cost of one.
    const double ticked = double(star.StarsDrawn().size() - from);
    long peakKiB = 0;
    double seconds = 0;
    // Listed afresh, to take in processes started since the first reading.
    const auto pids = RunProcesses(star.Pid(), winePrefix);
    for (const auto& [pid, after] : CpuOf(pids)) {
        // PeakResidentKiB gives -1 when it finds no figure, which must not lower the sum.
        peakKiB += std::max(0L, PeakResidentKiB(pid));
        // A process at 0.10 s before and 0.30 s now adds 0.20 s; one absent before adds all its
        // time.
        const auto was = before.find(pid);
        seconds += after - (was == before.end() ? 0 : was->second);
    }
    End(star);

    const std::string processes =
        std::to_string(pids.size()) + (pids.size() == 1 ? " process" : " processes");
    Figure peak{.build = program.name,
                .name = memory,
                .value = double(peakKiB),
                .unit = "KiB",
                .note = processes};
    if (!program.wine) {
        peak.goal = AtMost(4096);
    }
    report.figures.push_back(peak);
    // By design, not a goal: a busy loop waits out the tick, and keeps one core busy.
    report.figures.push_back({.build = program.name,
                              .name = cpu,
                              .value = seconds / ticked,
                              .unit = "s",
                              .note = processes + "; the wait between ticks is a busy loop"});
    if (!program.wine) {
        const std::string over = Formatted("over %.0f s", ticked * kTickMs / 1000);
        // One tick of the kernel's CPU accounting: it sleeps in poll until a byte comes.
        report.figures.push_back({.build = program.name,
                                  .name = reader,
                                  .value = readerAfter - readerBefore,
                                  .unit = "s",
                                  .goal = AtMost(0.01, "it sleeps in poll until a byte comes"),
                                  .note = over});
    }
}
