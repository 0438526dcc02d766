#include "pacing.h"

#include <algorithm>
#include <cmath>

#include "bench_session.h"
#include "formatted.h"
#include "tick_clock.h"

namespace {

struct Step {
    int column;
    int row;
    friend bool operator==(const Step&, const Step&) = default;
};

struct Arrow {
    const char* bytes;
    Step step;
};

// Round a square whose side is about eight cells, so that the star stays on the screen
// whatever tick takes each key: the next arrow is typed once the star is far enough.
constexpr Arrow kRight{"\x1b[C", {1, 0}}, kDown{"\x1b[B", {0, 1}}, kLeft{"\x1b[D", {-1, 0}},
    kUp{"\x1b[A", {0, -1}};
const Arrow& NextArrow(const Arrow* current, const DrawnStar& at) {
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

Step StepBetween(const DrawnStar& from, const DrawnStar& to) {
    return {to.column - from.column, to.row - from.row};
}

struct Press {
    Clock::time_point at;
    double phaseMs;  // how far into its tick it was typed
    Step step;
};

struct Turns {
    std::vector<double> latencies;  // from each key to the first star a step in its direction
    std::size_t atNextTick = 0;     // keys the first tick after them took
    std::size_t early = 0;          // keys typed more than delivery before that tick
    std::size_t earlyMissed = 0;    // of those, the ones it did not take
};

Turns TurnsOf(const std::vector<Press>& presses, const std::vector<DrawnStar>& stars) {
    Turns turns;
    for (const auto& press : presses) {
        const double toTickMs = kTickMs - press.phaseMs;
        // The next tick's star: the first to come once that tick has started (less a
        // millisecond for the clock's own error), not the star of the tick the key came in.
        const auto nextStart = std::max(
            press.at, press.at + std::chrono::duration_cast<Clock::duration>(
                                     std::chrono::duration<double, std::milli>(toTickMs - 1.0)));
        const auto next = std::find_if(stars.begin() + 1, stars.end(),
                                       [&](const DrawnStar& s) { return s.at > nextStart; });
        const bool early = toTickMs > kDeliveryMs;
        turns.early += early ? 1U : 0U;
        for (auto s = next; s != stars.end(); ++s) {
            if (StepBetween(*(s - 1), *s) == press.step) {
                turns.latencies.push_back(Ms(s->at - press.at));
                turns.atNextTick += s == next ? 1U : 0U;
                turns.earlyMissed += early && s != next ? 1U : 0U;
                break;
            }
        }
    }
    return turns;
}

std::string Of(std::size_t n, std::size_t of) {
    return std::to_string(n) + " of " + std::to_string(of);
}

// "<ms> ms" with no decimals where there are none.
std::string MsText(double ms) { return Formatted("%g ms", ms); }

}  // namespace

void MeasureTicksAndArrows(const ProgramUnderTest& program, int ticks, bool held,
                           std::mt19937& random, Report& report) {
    StarSession star(OptionsFor(program, false));
    const auto& stars = star.StarsDrawn();
    WaitForStars(star, kFirstTimedStar + 2);
    const std::size_t last = kFirstTimedStar + 1 + static_cast<std::size_t>(ticks);

    std::vector<Press> presses;
    const auto expected = static_cast<std::size_t>(std::max(1, ticks / 8));
    std::vector<double> phases;
    const Arrow* heading = nullptr;
    while (stars.size() < last) {
        const Arrow& next = NextArrow(heading, stars.back());
        if (&next != heading) {
            if (phases.empty()) {
                phases = PhasesOverTheTick(expected, random);
            }
            const TickClock clock = RecentTicks(stars, stars.size());
            star.ReadUntil(
                clock.NextAtPhase(Clock::now() + std::chrono::milliseconds(1), phases.back()));
            phases.pop_back();
            const auto at = TypeNow(star, next.bytes);
            presses.push_back({at, clock.PhaseMs(at), next.step});
            heading = &next;
            // The key is acted on at the next tick or the one after: the next arrow is decided
            // from where the star is then.
            WaitForStars(star, stars.size() + 1, std::chrono::seconds(2));
        }
        WaitForStars(star, stars.size() + 1, std::chrono::seconds(2));
    }
    // Not the ticks after Esc: under Wine the console holds their output back for a while.
    const std::size_t steered = stars.size();
    const auto turns = TurnsOf(presses, stars);
    if (turns.latencies.size() != presses.size()) {
        Misbehaved(star, "an arrow key never turned the star");
    }
    End(star);

    std::vector<double> errors;
    for (std::size_t i = kFirstTimedStar + 1; i < steered; ++i) {
        errors.push_back(std::fabs(Ms(stars[i].at - stars[i - 1].at) - kTickMs));
    }
    const auto goal = [&](Goal g) { return held ? std::optional(g) : std::nullopt; };
    AddSpread(report, {.build = program.name, .name = "tick period |error|", .unit = "ms"},
              SpreadOf(errors), goal(AtMost(0.1)), goal(AtMost(1)), true);

    AddSpread(report, {.build = program.name, .name = "arrow to the star's turn", .unit = "ms"},
              SpreadOf(turns.latencies), std::nullopt,
              AtMost(kTickMs + kDeliveryMs, "one tick + delivery"));
    report.figures.push_back({.build = program.name,
                              .name = "arrows acted on by the first tick after them",
                              .value = double(turns.atNextTick),
                              .note = Of(turns.atNextTick, presses.size())});
    report.figures.push_back(
        {.build = program.name,
         .name = "arrows typed over " + MsText(kDeliveryMs) + " before a tick that it missed",
         .value = double(turns.earlyMissed),
         .goal = goal(AtMost(0, "a key is looked for as each tick starts")),
         .note = Of(turns.earlyMissed, turns.early)});
}

void MeasureEsc(const ProgramUnderTest& program, bool protocolTerminal,
                std::optional<int> loneEscMs, int runs, bool held, std::mt19937& random,
                Report& report) {
    const std::string terminal = protocolTerminal ? "protocol" : "plain";
    // A bare ESC typed this late in a tick has not stood long enough by the next one.
    const double lastPartMs = loneEscMs.value_or(0);
    std::vector<double> toNewline, late, before, lastPart;
    std::size_t pushed = 0;
    const auto phases = PhasesOverTheTick(static_cast<std::size_t>(runs), random);
    for (std::size_t i = 0; i < phases.size(); ++i) {
        StarSession star(OptionsFor(program, protocolTerminal));
        try {
            const auto& stars = star.StarsDrawn();
            WaitForStars(star, kFirstTimedStar + 2);
            star.ReadUntil(
                RecentTicks(stars, stars.size())
                    .NextAtPhase(Clock::now() + std::chrono::milliseconds(1), phases[i]));
            // Esc's phase by the ticks before it: under Wine, the console holds output back while
            // it decides what a bare Esc is, so that the stars after it come late.
            const std::size_t beforeEsc = stars.size();
            const auto esc = TypeNow(star, star.Terminal().Esc());
            const auto newline = ReadToPrompt(star);
            // The final newline ends the tick that took Esc, whose star is the last before it.
            const auto taker = std::find_if(stars.rbegin(), stars.rend(),
                                            [&](const DrawnStar& s) { return s.at <= newline; });
            if (taker == stars.rend()) {
                Misbehaved(star, "no star before the final newline");
            }
            // That tick's start by the same ticks and by the stars since, its own among them: a
            // star is never drawn before its tick starts, so none can come before the estimate.
            const auto throughTaker = static_cast<std::size_t>(stars.rend() - taker);
            const TickClock withTaker = RecentTicks(stars, beforeEsc, throughTaker);
            const EscRun run{.build = program.name,
                             .terminal = terminal,
                             .pushed = star.Terminal().Pushes() > 0,
                             .phaseMs = RecentTicks(stars, beforeEsc).PhaseMs(esc),
                             .toNewlineMs = Ms(newline - esc),
                             .tickLateMs = Ms(taker->at - withTaker.StartOfTickEndedBy(newline))};
            AnswerPause(star);
            report.escRuns.push_back(run);
            toNewline.push_back(run.toNewlineMs);
            late.push_back(run.tickLateMs);
            (run.phaseMs >= kTickMs - lastPartMs ? lastPart : before).push_back(run.toNewlineMs);
            pushed += run.pushed ? 1U : 0U;
        } catch (Misbehaviour& wrong) {
            wrong.context = Formatted("run %zu of %zu, Esc at %.1f ms into the tick", i + 1,
                                      phases.size(), phases[i]);
            throw;
        }
    }
    const std::string over = protocolTerminal ? " (protocol terminal)" : " (plain terminal)";
    std::string note;
    if (protocolTerminal && pushed == 0) {
        note = "protocol not pushed";
    } else if (protocolTerminal && pushed < toNewline.size()) {
        note = "protocol pushed in " + Of(pushed, toNewline.size()) + " runs";
    }
    const std::string name = "Esc to final newline" + over;
    const Goal twoTicks = AtMost(2 * kTickMs + kDeliveryMs, "two ticks + delivery");
    std::optional<Goal> worst = twoTicks;
    if (loneEscMs) {
        worst = AtMost(2 * kTickMs + lastPartMs + kDeliveryMs,
                       "two ticks + the lone Esc's " + MsText(lastPartMs) + " + delivery");
    }
    const Figure figure{.build = program.name, .name = name, .unit = "ms", .note = note};
    AddSpread(report, figure, SpreadOf(toNewline), std::nullopt, worst);
    if (loneEscMs) {
        const std::string last = "in the tick's last " + MsText(lastPartMs);
        AddSpread(
            report,
            {.build = program.name, .name = name + ", not " + last, .unit = "ms", .note = note},
            SpreadOf(before), std::nullopt, twoTicks);
        AddSpread(report,
                  {.build = program.name, .name = name + ", " + last, .unit = "ms", .note = note},
                  SpreadOf(lastPart));
    }
    AddSpread(
        report,
        {.build = program.name,
         .name = "Esc's tick: star after tick start" + over,
         .unit = "ms",
         .note = note},
        SpreadOf(late), std::nullopt,
        held ? std::optional(AtMost(1, "the key is decided before the tick looks")) : std::nullopt);
}
