// What star's output did, and when: the terminal's bytes read with arrival times, turned
// into the cells stars were drawn at and the newlines written.
#pragma once

#include <chrono>
#include <string_view>
#include <vector>

#include "steering/heading.h"

using Clock = std::chrono::steady_clock;

struct DrawnStar {
    Clock::time_point at;
    Cell cell;
};

class ScreenTimeline {
public:
    // Follows the cursor through cursor addressing, relative moves (as Wine's console makes
    // them), backspace and plain characters. Other sequences move nothing.
    void Feed(std::string_view bytes, Clock::time_point at);

    const std::vector<DrawnStar>& Stars() const { return stars_; }
    const std::vector<Clock::time_point>& Newlines() const { return newlines_; }
    const std::string& Text() const { return text_; }

private:
    enum class State { Text, Escape, Sequence } state_ = State::Text;
    std::string parameters_;
    Cell cursor_{};
    std::vector<DrawnStar> stars_;
    std::vector<Clock::time_point> newlines_;
    std::string text_;
};
