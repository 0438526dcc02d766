#include "start_up.h"

#include "timed_session.h"

namespace {

constexpr Cell kFirstCell{40, 12};

// From the session's start (a pseudo-terminal, fork and exec) to the first star's arrival.
double ToFirstStar(TimedSession& session) {
    session.ReadUntilStars(1);
    const DrawnStar& first = session.Timeline().Stars().front();
    if (first.cell != kFirstCell) {
        throw Misbehaviour("the first star is not at column 40, row 12");
    }
    return Ms(first.at - session.Started());
}

}  // namespace

void MeasureStartUp(const ProgramUnderTest& program, const ProgramUnderTest& baseline, int runs,
                    Report& report) {
    std::vector<double> star, plain;
    for (int i = 0; i < runs; ++i) {
        {
            TimedSession c(baseline, false);
            plain.push_back(ToFirstStar(c));
            c.EndWithLine();
        }
        TimedSession s(program, false);
        star.push_back(ToFirstStar(s));
        s.End();
    }
    // Wine's loader, DLLs and console process are its own: no goal is set for them.
    const std::string goal = program.wine ? "" : "goal within 1 ms of the C program's";
    AddSpread(report, {.build = program.name, .name = "start-up to first star", .unit = "ms"},
              SpreadOf(star), goal);
    AddSpread(
        report,
        {.build = program.name, .name = "start-up to first star, plain C program", .unit = "ms"},
        SpreadOf(plain));
}
