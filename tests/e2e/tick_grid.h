// Where star's ticks start, seen from outside. Each tick draws one star, a whole tick after the
// last on star's clock (the same monotonic clock as ours), and a star is read no sooner than
// its tick starts, only later, by its delivery: so the earliest of a few stars, less its ticks
// since the first, marks their start most closely; not the last star's arrival, which is as
// late as its own delivery was. A few stars only where a tick may overrun (a write held up
// under Wine), which moves the ticks after it.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <stdexcept>
#include <vector>

#include "star_session.h"

class TickGrid {
public:
    using Clock = std::chrono::steady_clock;

    // From the stars `first` up to `last` (not included) of `stars`, `tick` apart.
    TickGrid(const std::vector<DrawnStar>& stars, std::size_t first, std::size_t last,
             Clock::duration tick)
        : tick_(tick), first_(first) {
        last = std::min(last, stars.size());
        if (first >= last) {
            throw std::logic_error("no star to set the ticks by");
        }
        origin_ = stars[first].at;
        for (std::size_t i = first; i < last; ++i) {
            origin_ = std::min(origin_, stars[i].at - static_cast<Clock::rep>(i - first) * tick);
        }
    }

    // When the tick that draws the star `index` of those stars starts.
    Clock::time_point StartOfStar(std::size_t index) const {
        return origin_ + (static_cast<Clock::rep>(index) - static_cast<Clock::rep>(first_)) * tick_;
    }
    // The start of the tick in which `at` falls.
    Clock::time_point StartOf(Clock::time_point at) const {
        const auto since = at - origin_;
        auto ticks = since / tick_;
        if (since < Clock::duration::zero() && since % tick_ != Clock::duration::zero()) {
            --ticks;  // rounded down, before the origin too
        }
        return origin_ + ticks * tick_;
    }
    Clock::time_point EndOf(Clock::time_point at) const { return StartOf(at) + tick_; }
    // How far into its tick `at` is.
    Clock::duration Phase(Clock::time_point at) const { return at - StartOf(at); }
    // The first time from `notBefore` on that is `phase` into a tick.
    Clock::time_point NextAt(Clock::time_point notBefore, Clock::duration phase) const {
        const Clock::time_point at = StartOf(notBefore) + phase;
        return at < notBefore ? at + tick_ : at;
    }

private:
    Clock::duration tick_;
    std::size_t first_;
    Clock::time_point origin_;  // the start of the tick of the star `first_`
};
