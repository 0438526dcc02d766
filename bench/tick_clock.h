// Where star's ticks start, seen from outside. The ticks are a tick apart on the same
// monotonic clock as the benchmark's, each draws one star, and a star can only come late (by
// its delivery), never early: the earliest-coming star of a few ticks, less its ticks since
// the first, marks their start most closely. Not the previous star's arrival, which is as late as
// its own delivery was. A few ticks only: a tick that overran (a write held up under Wine) moves
// the later ones.
#pragma once

#include <chrono>
#include <cstddef>
#include <random>
#include <vector>

#include "bench_session.h"
#include "steering/star_constants.h"

inline constexpr auto kTick = std::chrono::milliseconds(star::kTickMs);
inline constexpr double kTickMs = star::kTickMs;

class TickClock {
public:
    // From the stars drawn from `first` up to `last` (those before the third came during
    // start-up).
    TickClock(const std::vector<DrawnStar>& stars, std::size_t first, std::size_t last);

    // How far into its tick `at` is, in [0, 250) ms.
    double PhaseMs(Clock::time_point at) const;
    // The start of the tick whose end brought output that came at `at`: the last to start a
    // tick or more before it (less a little, for the clock's own error).
    Clock::time_point StartOfTickEndedBy(Clock::time_point at) const;
    // The first time from `notBefore` on that is `phaseMs` into a tick.
    Clock::time_point NextAtPhase(Clock::time_point notBefore, double phaseMs) const;

private:
    Clock::time_point origin_;  // a tick's start
};

// The first star drawn before the ticks begin, and the first tick's as star starts up, among
// start-up's own delays: ticks are timed from the third star on.
inline constexpr std::size_t kFirstTimedStar = 2;

// From the last few ticks up to the star before `end`, and any stars from `end` up to `alsoTo`:
// a clock set by the ticks before a key, that a later star of its own cannot come before.
TickClock RecentTicks(const std::vector<DrawnStar>& stars, std::size_t end, std::size_t alsoTo = 0);

// `count` phases in [0, 250) ms spread over the whole tick, in random order: one drawn at
// random from each of `count` equal parts of it, so that its last milliseconds get their share.
std::vector<double> PhasesOverTheTick(std::size_t count, std::mt19937& random);
