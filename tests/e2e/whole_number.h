// A number written out in decimal, as /proc, strace and a command line give them.
#pragma once

#include <charconv>
#include <optional>
#include <string_view>
#include <system_error>

// The number `text` holds, all of it and nothing else; none when it holds anything else or
// a number too big for T.
template <typename T>
std::optional<T> WholeNumber(std::string_view text) {
    T value{};
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || stop != end) {
        return std::nullopt;
    }
    return value;
}
