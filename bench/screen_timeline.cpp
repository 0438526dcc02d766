/*
 * Replays a terminal's output byte by byte to learn where the cursor stood when each star was
 * written, and records stars and newlines with the arrival time it is given. The parser's state,
 * the parameters and the cursor are members, so a sequence split between two Feed calls goes on
 * where it stopped. Chunks must therefore be fed in order.
 */
#include "screen_timeline.h"

#include <algorithm>
#include <cstdlib>

void ScreenTimeline::Feed(std::string_view bytes, Clock::time_point at) {
    for (const char c : bytes) {
        switch (state_) {
            case State::Escape:
                state_ = c == '[' ? State::Sequence : State::Text;
                parameters_.clear();
                continue;
            case State::Sequence:
                if (c >= 0x40 && c <= 0x7E) {
                    state_ = State::Text;
                    // A missing or zero parameter counts as one, so "\x1b[C" and "\x1b[1C" both
                    // step one column right.
                    const int count = std::max(1, std::atoi(parameters_.c_str()));
                    if (c == 'A') {
                        cursor_.row -= count;
                    } else if (c == 'B') {
                        cursor_.row += count;
                    } else if (c == 'C') {
                        cursor_.column += count;
                    } else if (c == 'D') {
                        cursor_.column -= count;
                    } else if (c == 'H') {
                        const auto semicolon = parameters_.find(';');
                        // Addresses in the sequence count from 1, cells from 0: "\x1b[5;10H" gives
                        // row 4, column 9.
                        cursor_.row = std::atoi(parameters_.c_str()) - 1;
                        cursor_.column = semicolon == std::string::npos
                                             ? 0
                                             : std::atoi(parameters_.c_str() + semicolon + 1) - 1;
                    }
                } else {
                    parameters_ += c;
                }
                continue;
            case State::Text:
                break;
        }
        switch (c) {
            case '\x1b':
                state_ = State::Escape;
                break;
            case '\b':
                --cursor_.column;
                break;
            case '\r':
                cursor_.column = 0;
                break;
            case '\n':
                ++cursor_.row;
                newlines_.push_back(at);
                break;
            case '*':
                // The cell is recorded before the cursor moves past it.
                stars_.push_back({at, cursor_});
                ++cursor_.column;
                break;
            default:
                text_ += c;
                ++cursor_.column;
        }
    }
}
