#include "formatted.h"

#include <cstdarg>
#include <cstdio>
#include <stdexcept>

// NOLINTNEXTLINE(cert-dcl50-cpp): printf's form, so that the compiler checks each format
std::string Formatted(const char* format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    std::va_list again;
    va_copy(again, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, arguments);
    va_end(arguments);
    std::string text;
    int written = -1;
    if (length >= 0) {
        text.resize(static_cast<std::size_t>(length));
        // The string's own terminator takes vsnprintf's.
        written = std::vsnprintf(text.data(), text.size() + 1, format, again);
    }
    va_end(again);
    if (written != length || length < 0) {
        throw std::runtime_error(std::string("cannot format \"") + format + "\"");
    }
    return text;
}

void Complain(const std::string& text) {
    // A complaint that stderr will not take has nowhere else to go; the exit status still
    // says that the run failed.
    static_cast<void>(std::fputs(text.c_str(), stderr));
}
