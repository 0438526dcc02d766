#include "screen_timeline.h"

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
                    if (c == 'H') {
                        const auto semicolon = parameters_.find(';');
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
            case '\r':
                cursor_.column = 0;
                break;
            case '\n':
                ++cursor_.row;
                newlines_.push_back(at);
                break;
            case '*':
                stars_.push_back({at, cursor_});
                ++cursor_.column;
                break;
            default:
                text_ += c;
                ++cursor_.column;
        }
    }
}
