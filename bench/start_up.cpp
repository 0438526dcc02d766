#include "start_up.h"

#include "bench_session.h"
#include "process_view.h"

namespace {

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

void MeasureStartUp(const ProgramUnderTest& program, const ProgramUnderTest& baseline, int runs,
                    Report& report) {
    std::vector<double> star, plain, starFaults, plainFaults, plainMajor, starMajor, plainKiB;
    for (int i = 0; i < runs; ++i) {
        {
            StarSession c(OptionsFor(baseline, false));
            const FirstStar seen = ToFirstStar(c);
            plain.push_back(seen.ms);
            plainFaults.push_back(double(seen.faults.minor));
            plainMajor.push_back(double(seen.faults.major));
            plainKiB.push_back(double(seen.residentKiB));
            EndWithLine(c);
        }
        StarSession s(OptionsFor(program, false));
        const FirstStar seen = ToFirstStar(s);
        star.push_back(seen.ms);
        starFaults.push_back(double(seen.faults.minor));
        starMajor.push_back(double(seen.faults.major));
        End(s);
    }
    const std::string name = "start-up to first star";
    const std::string plainName = name + ", plain C program";
    // Wine's loader, DLLs and console process are its own: no goal is set for them.
    std::optional<Goal> goal;
    if (!program.wine) {
        goal = AtMostAbove(plainName + ", median", 1.0);
    }
    const Figure figure{.build = program.name, .name = name, .unit = "ms"};
    AddSpread(report, figure, SpreadOf(star), goal);
    AddSpread(report, {.build = program.name, .name = plainName, .unit = "ms"}, SpreadOf(plain));
    if (program.wine) {
        return;  // star.exe's faults are Wine's, in processes of its own
    }
    const std::string how = "median; /proc, as the first star came";
    report.figures.push_back({.build = program.name,
                              .name = "page faults by the first star, minor",
                              .value = SpreadOf(starFaults).median,
                              .note = how});
    report.figures.push_back({.build = program.name,
                              .name = "page faults by the first star, minor, plain C program",
                              .value = SpreadOf(plainFaults).median,
                              .note = how});
    report.figures.push_back({.build = program.name,
                              .name = "page faults by the first star, major",
                              .value = SpreadOf(starMajor).worst,
                              .note = "worst"});
    report.figures.push_back({.build = program.name,
                              .name = "page faults by the first star, major, plain C program",
                              .value = SpreadOf(plainMajor).worst,
                              .note = "worst"});
    report.figures.push_back({.build = program.name,
                              .name = "peak resident memory, plain C program",
                              .value = SpreadOf(plainKiB).median,
                              .unit = "KiB",
                              .note = "median, as its star came"});
}
