#include "pacing.h"

#include <algorithm>
#include <cmath>

#include "tick_clock.h"
#include "timed_session.h"

namespace {

struct Arrow {
    const char* bytes;
    Cell step;
};

// Round a square whose side is about eight cells, so that the star stays on the screen
// whatever tick takes each key: the next arrow is typed once the star is far enough.
constexpr Arrow kRight{"\x1b[C", {1, 0}}, kDown{"\x1b[B", {0, 1}}, kLeft{"\x1b[D", {-1, 0}},
    kUp{"\x1b[A", {0, -1}};
const Arrow& NextArrow(const Arrow* current, Cell at) {
    if (current == nullptr) {
        return kRight;
    }
    if (current == &kRight) {
        return at.column >= 47 ? kDown : kRight;
    }
    if (current == &kDown) {
        return at.row >= 19 ? kLeft : kDown;
    }
    if (current == &kLeft) {
        return at.column <= 41 ? kUp : kLeft;
    }
    return at.row <= 13 ? kRight : kUp;
}

Cell StepBetween(const DrawnStar& from, const DrawnStar& to) {
    return {to.cell.column - from.cell.column, to.cell.row - from.cell.row};
}

struct Press {
    Clock::time_point at;
    Cell step;
};

// From each key to the first star drawn a step in its direction; and how many of them the
// first tick after the key took.
std::vector<double> TurnLatencies(const std::vector<Press>& presses,
                                  const std::vector<DrawnStar>& stars, std::size_t& atNextTick) {
    std::vector<double> latencies;
    for (const auto& press : presses) {
        const auto next = std::find_if(stars.begin() + 1, stars.end(),
                                       [&](const DrawnStar& s) { return s.at > press.at; });
        for (auto s = next; s != stars.end(); ++s) {
            if (StepBetween(*(s - 1), *s) == press.step) {
                latencies.push_back(Ms(s->at - press.at));
                atNextTick += s == next ? 1U : 0U;
                break;
            }
        }
    }
    if (latencies.size() != presses.size()) {
        throw Misbehaviour("an arrow key never turned the star");
    }
    return latencies;
}

std::string Of(std::size_t n, std::size_t of) {
    return std::to_string(n) + " of " + std::to_string(of);
}

}  // namespace

void MeasureTicksAndArrows(const ProgramUnderTest& program, int ticks, std::mt19937& random,
                           Report& report) {
    TimedSession star(program, false);
    const auto& stars = star.Timeline().Stars();
    star.ReadUntilStars(kFirstTimedStar + 2);
    const std::size_t last = kFirstTimedStar + 1 + static_cast<std::size_t>(ticks);

    std::vector<Press> presses;
    const auto expected = static_cast<std::size_t>(std::max(1, ticks / 8));
    std::vector<double> phases;
    const Arrow* heading = nullptr;
    while (stars.size() < last) {
        const Arrow& next = NextArrow(heading, stars.back().cell);
        if (&next != heading) {
            if (phases.empty()) {
                phases = PhasesOverTheTick(expected, random);
            }
            const TickClock clock = RecentTicks(stars, stars.size());
            star.ReadUntil(
                clock.NextAtPhase(Clock::now() + std::chrono::milliseconds(1), phases.back()));
            phases.pop_back();
            presses.push_back({star.Type(next.bytes), next.step});
            heading = &next;
            // The key is acted on at the next tick or the one after: the next arrow is decided
            // from where the star is then.
            star.ReadUntilStars(stars.size() + 1, std::chrono::seconds(2));
        }
        star.ReadUntilStars(stars.size() + 1, std::chrono::seconds(2));
    }
    // Not the ticks after Esc: under Wine the console holds their output back for a while.
    const std::size_t steered = stars.size();
    star.End();

    std::vector<double> errors;
    for (std::size_t i = kFirstTimedStar + 1; i < steered; ++i) {
        errors.push_back(std::fabs(Ms(stars[i].at - stars[i - 1].at) - kTickMs));
    }
    const Figure period{.build = program.name,
                        .name = "tick period |error|",
                        .unit = "ms",
                        .bound = "goal <= 1 ms"};
    AddSpread(report, period, SpreadOf(errors), "goal <= 0.1 ms", true);

    std::size_t atNextTick = 0;
    const auto latencies = TurnLatencies(presses, stars, atNextTick);
    AddSpread(report,
              {.build = program.name,
               .name = "arrow to the star's turn",
               .unit = "ms",
               .bound = "<= one tick (250 ms) + delivery"},
              SpreadOf(latencies));
    report.figures.push_back({.build = program.name,
                              .name = "arrows acted on by the first tick after them",
                              .value = double(atNextTick),
                              .bound = "all but those typed as a tick starts",
                              .note = Of(atNextTick, presses.size())});
}

void MeasureEsc(const ProgramUnderTest& program, bool protocolTerminal, int runs,
                const std::string& bound, std::mt19937& random, Report& report) {
    const std::string terminal = protocolTerminal ? "protocol" : "plain";
    std::vector<double> toNewline, late, lastPart;
    std::size_t pushed = 0;
    for (const double phase : PhasesOverTheTick(static_cast<std::size_t>(runs), random)) {
        TimedSession star(program, protocolTerminal);
        const auto& stars = star.Timeline().Stars();
        star.ReadUntilStars(kFirstTimedStar + 2);
        const auto at = RecentTicks(stars, stars.size())
                            .NextAtPhase(Clock::now() + std::chrono::milliseconds(1), phase);
        star.ReadUntil(at);
        // Set by the ticks before Esc: under Wine, the console holds output back while it
        // decides what a bare Esc is, so that the stars after it come late.
        const TickClock clock = RecentTicks(stars, stars.size());
        const auto esc = star.TypeEsc();
        star.ReadUntilPrompt();
        // The final newline is the last before the prompt (Wine's console moves the cursor down
        // with newlines too); it ends the tick that took Esc, whose star is the last before it.
        const auto newline = star.Timeline().Newlines().back();
        const auto taker = std::find_if(stars.rbegin(), stars.rend(),
                                        [&](const DrawnStar& s) { return s.at <= newline; });
        const EscRun run{.build = program.name,
                         .terminal = terminal,
                         .pushed = star.Terminal().Pushes() > 0,
                         .phaseMs = clock.PhaseMs(esc),
                         .toNewlineMs = Ms(newline - esc),
                         .tickLateMs = Ms(taker->at - clock.StartOfTickEndedBy(newline))};
        star.AnswerPause();
        report.escRuns.push_back(run);
        toNewline.push_back(run.toNewlineMs);
        late.push_back(run.tickLateMs);
        if (run.phaseMs >= kTickMs - 50) {
            lastPart.push_back(run.toNewlineMs);
        }
        pushed += run.pushed ? 1U : 0U;
    }
    const std::string over = protocolTerminal ? " (protocol terminal)" : " (plain terminal)";
    std::string note;
    if (protocolTerminal && pushed == 0) {
        note = "protocol not pushed";
    } else if (protocolTerminal && pushed < toNewline.size()) {
        note = "protocol pushed in " + Of(pushed, toNewline.size()) + " runs";
    }
    AddSpread(report,
              {.build = program.name,
               .name = "Esc to final newline" + over,
               .unit = "ms",
               .bound = bound,
               .note = note},
              SpreadOf(toNewline));
    AddSpread(report,
              {.build = program.name,
               .name = "Esc to final newline" + over + ", in last 50 ms",
               .unit = "ms",
               .note = note},
              SpreadOf(lastPart));
    AddSpread(report,
              {.build = program.name,
               .name = "Esc's tick: star after tick start" + over,
               .unit = "ms",
               .bound = "goal < 1 ms",
               .note = note},
              SpreadOf(late));
}
