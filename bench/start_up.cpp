#include "start_up.h"

#include <algorithm>

#include "bench_session.h"
#include "process_view.h"

namespace {

constexpr int kRunsPerWineRun = 5;  // Wine runs one start-up for every five of the others

struct FirstStar {
    double ms;          // from the session's start (a pseudo-terminal, fork and exec)
    PageFaults faults;  // read as the first star came
    long residentKiB;
};

FirstStar ToFirstStar(StarSession& session) {
    WaitForStars(session, 1);
    const DrawnStar& first = session.StarsDrawn().front();
    const FirstStar seen{.ms = Ms(first.at - session.Started()),
                         .faults = PageFaultsOf(session.Pid()),
                         .residentKiB = PeakResidentKiB(session.Pid())};
    if (first.column != star::kStartColumn || first.row != star::kStartRow) {
        Misbehaved(session, "the first star is not at column " +
                                std::to_string(star::kStartColumn) + ", row " +
                                std::to_string(star::kStartRow));
    }
    return seen;
}

}  // namespace

// What the runs of one program saw by their first stars.
struct Seen {
    std::vector<double> ms, minorFaults, majorFaults, residentKiB;
    void Add(const FirstStar& seen) {
        ms.push_back(seen.ms);
        minorFaults.push_back(double(seen.faults.minor));
        majorFaults.push_back(double(seen.faults.major));
        residentKiB.push_back(double(seen.residentKiB));
    }
};

void MeasureStartUp(const ProgramUnderTest& program, const ProgramUnderTest& baseline, int runs,
                    Report& report) {
    Seen star, plain;
    // A run of star's ends by SIGTERM as soon as its first star has come, so that there can be
    // enough runs for a median that holds from one run of the benchmark to the next. Wine's
    // runs take a hundred times as long, end as a user ends them, and are fewer.
    const int taken = program.wine ? std::max(1, runs / kRunsPerWineRun) : runs;
    for (int i = 0; i < taken; ++i) {
        {
            StarSession c(OptionsFor(baseline, false));
            plain.Add(ToFirstStar(c));
            EndWithLine(c);
        }
        StarSession s(OptionsFor(program, false));
        star.Add(ToFirstStar(s));
        program.wine ? End(s) : EndByTerm(s);
    }
    const std::string name = "start-up to first star";
    const std::string plainName = name + ", plain C program";
    // Wine's loader, DLLs and console process are its own: no goal is set for them. star's
    // own start-up, beyond what the runtime and the loader cost the C program linked the same
    // way: half the gap once measured, +0.56 to +0.72 ms with glibc and +0.39 ms static.
    std::optional<Goal> goal;
    if (!program.wine) {
        goal = AtMostAbove(plainName + ", median", program.name == "static" ? 0.2 : 0.3);
    }
    AddSpread(report, {.build = program.name, .name = name, .unit = "ms"}, SpreadOf(star.ms), goal);
    AddSpread(report, {.build = program.name, .name = plainName, .unit = "ms"}, SpreadOf(plain.ms));
    if (program.wine) {
        return;  // star.exe's faults are Wine's, in processes of its own
    }
    const auto add = [&](const std::string& what, double value, const char* unit,
                         const char* note) {
        report.figures.push_back(
            {.build = program.name, .name = what, .value = value, .unit = unit, .note = note});
    };
    const char* how = "median; /proc, as the first star came";
    add("page faults by the first star, minor", SpreadOf(star.minorFaults).median, "", how);
    add("page faults by the first star, minor, plain C program", SpreadOf(plain.minorFaults).median,
        "", how);
    add("page faults by the first star, major", SpreadOf(star.majorFaults).worst, "", "worst");
    add("page faults by the first star, major, plain C program", SpreadOf(plain.majorFaults).worst,
        "", "worst");
    add("peak resident memory, plain C program", SpreadOf(plain.residentKiB).median, "KiB",
        "median, as its star came");
}
