#include "tick_clock.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

using Nanoseconds = std::chrono::nanoseconds;

double ToMs(Nanoseconds d) { return std::chrono::duration<double, std::milli>(d).count(); }

}  // namespace

TickClock::TickClock(const std::vector<DrawnStar>& stars, std::size_t first, std::size_t last) {
    last = std::min(last, stars.size());
    if (first >= last) {
        throw std::logic_error("no star to set the tick clock by");
    }
    // One star a tick: the i-th after `first` is drawn i ticks after it, and only comes later
    // than that (a tick held up under Wine comes later still, never earlier).
    const auto reference = stars[first].at;
    auto earliest = Nanoseconds::zero();
    for (std::size_t i = first; i < last; ++i) {
        const auto ticks = static_cast<Nanoseconds::rep>(i - first);
        earliest = std::min(earliest, stars[i].at - reference - ticks * Nanoseconds(kTick));
    }
    origin_ = reference + earliest;
}

double TickClock::PhaseMs(Clock::time_point at) const {
    const double phase = std::fmod(ToMs(at - origin_), kTickMs);
    return phase < 0 ? phase + kTickMs : phase;
}

Clock::time_point TickClock::StartOfTickEndedBy(Clock::time_point at) const {
    // In whole nanoseconds, so that a star drawn at its tick's very start is not found a
    // rounding error before it.
    const auto latest =
        std::chrono::duration_cast<Nanoseconds>(at - kTick + std::chrono::milliseconds(5) - origin_)
            .count();
    const auto tick = Nanoseconds(kTick).count();
    const auto ticks = latest / tick - (latest < 0 && latest % tick != 0 ? 1 : 0);  // floor
    return origin_ + Nanoseconds(ticks * tick);
}

Clock::time_point TickClock::NextAtPhase(Clock::time_point notBefore, double phaseMs) const {
    const auto phase = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double, std::milli>(phaseMs));
    const auto at = notBefore + phase -
                    std::chrono::duration_cast<Clock::duration>(
                        std::chrono::duration<double, std::milli>(PhaseMs(notBefore)));
    return at < notBefore ? at + kTick : at;
}

TickClock RecentTicks(const std::vector<DrawnStar>& stars, std::size_t end, std::size_t alsoTo) {
    constexpr std::size_t kFew = 4;
    return {stars, std::max(kFirstTimedStar, end - std::min(end, kFew)), std::max(end, alsoTo)};
}

std::vector<double> PhasesOverTheTick(std::size_t count, std::mt19937& random) {
    std::uniform_real_distribution<double> within(0.0, 1.0);
    std::vector<double> phases;
    for (std::size_t part = 0; part < count; ++part) {
        phases.push_back((double(part) + within(random)) * kTickMs / double(count));
    }
    std::shuffle(phases.begin(), phases.end(), random);
    return phases;
}
