#include "platform/terminal/io/terminal_writer.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <ctime>
#include <iostream>
#include <string_view>
#include <system_error>
#include <utility>

#include "platform/layer/console_streambuf.h"
#include "platform/terminal/io/terminal_wait.h"
#include "platform/terminal/never_destroyed.h"

namespace terminal {
namespace {

class TerminalStdout final : public ConsoleStreamBuf {
protected:
    bool WriteToConsole(const char* bytes, std::size_t count) override {
        // The stream's text mode hands a new line over as CR LF, which the terminal may
        // translate again.
        if (std::string_view(bytes, count) == "\r\n") {
            const std::string_view newline = Newline();
            return WriteOutput(newline.data(), newline.size());
        }
        return WriteOutput(bytes, count);
    }
};

// Set once, before the program's first write.
void (*awaitOutput)() = nullptr;

}  // namespace

bool WriteOutput(const char* bytes, std::size_t count) {
    if (awaitOutput != nullptr) {
        awaitOutput();
    }
    return WriteAll(STDOUT_FILENO, bytes, count);
}

namespace {

// As WriteWithin, with no bound where `boundMs` is negative.
bool WriteWaiting(int fd, const char* bytes, std::size_t count, int boundMs) {
    const timespec start = boundMs >= 0 ? MonotonicNow() : timespec{};
    while (count > 0) {
        const ssize_t written = write(fd, bytes, count);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        // A non-blocking descriptor of a terminal that holds output back for now (Ctrl+S, or a
        // slow reader): that is a wait, not a failure. A terminal that has gone reports it in
        // the next write.
        if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            const int left = boundMs < 0 ? -1 : boundMs - MsSince(start);
            pollfd output{fd, POLLOUT, 0};
            if ((boundMs >= 0 && left <= 0) || (WaitFor(&output, 1, left) < 0 && errno != EINTR)) {
                return false;
            }
            continue;
        }
        if (written <= 0) {
            return false;
        }
        bytes += written;
        count -= static_cast<std::size_t>(written);
    }
    return true;
}

}  // namespace

bool WriteAll(int fd, const char* bytes, std::size_t count) {
    return WriteWaiting(fd, bytes, count, -1);
}

bool WriteWithin(int fd, const char* bytes, std::size_t count, int boundMs) {
    return WriteWaiting(fd, bytes, count, boundMs < 0 ? 0 : boundMs);
}

std::string_view Newline() {
    termios settings{};
    const bool translated = tcgetattr(STDOUT_FILENO, &settings) == 0 &&
                            (settings.c_oflag & OPOST) && (settings.c_oflag & ONLCR);
    return translated ? "\n" : "\r\n";
}

bool MoveCursor(COORD cell) {
    // CSI row ; column H, both counted from 1. Not snprintf: the C library's formatting would
    // be paged in for this alone, before the first star.
    std::array<char, 24> sequence{'\x1b', '['};
    char* const end = sequence.data() + sequence.size();
    char* at = sequence.data() + 2;
    for (const auto& [number, after] : {std::pair{cell.Y + 1, ';'}, std::pair{cell.X + 1, 'H'}}) {
        const std::to_chars_result written = std::to_chars(at, end - 1, number);
        if (written.ec != std::errc{}) {
            return false;
        }
        at = written.ptr;
        *at++ = after;
    }
    return WriteOutput(sequence.data(), static_cast<std::size_t>(at - sequence.data()));
}

void AttachStandardOutput(void (*await)()) {
    awaitOutput = await;
    std::cout.rdbuf(&NeverDestroyed<TerminalStdout>());  // outlives std::cout's use
}

}  // namespace terminal
