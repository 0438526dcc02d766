// Another description of star's terminal, opened from outside star: what a second program on
// the same terminal does to it (tcflow, say).
#pragma once

#include <fcntl.h>
#include <sys/types.h>
#include <termios.h>
#include <unistd.h>

#include <string>

class SameTerminalElsewhere {
public:
    explicit SameTerminalElsewhere(pid_t pid)
        : fd_(open(("/proc/" + std::to_string(pid) + "/fd/1").c_str(), O_RDWR | O_NOCTTY)) {}
    ~SameTerminalElsewhere() {
        if (fd_ >= 0) {
            // Never left stopped for the next test.
            tcflow(fd_, TCOON);  // NOLINT(concurrency-mt-unsafe): the test's only thread
            close(fd_);
        }
    }
    SameTerminalElsewhere(const SameTerminalElsewhere&) = delete;
    SameTerminalElsewhere& operator=(const SameTerminalElsewhere&) = delete;
    int Fd() const { return fd_; }

private:
    int fd_;
};
