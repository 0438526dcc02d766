// A program started in a pseudo-terminal of its own, as a shell would start it: a new
// session whose controlling terminal is the pty. Used by the end-to-end tests and the
// benchmark.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <string>
#include <vector>

struct PtyChildOptions {
    std::vector<std::string> argv;
    std::vector<std::string> env;  // the whole environment, NAME=value
    int rows = 25;
    int columns = 80;
    termios settings{};                   // the terminal's settings before the program starts
    bool separateOutputTerminal = false;  // standard output on a pty of its own
};

// Settings a user's terminal typically has: lines edited by the terminal, echo, signals.
termios TypicalUserSettings();

// The path of the terminal open at `fd`, to open it again elsewhere.
std::string TerminalPath(int fd);

class PtyChild {
public:
    explicit PtyChild(const PtyChildOptions& options);
    ~PtyChild();  // kills the program if it still runs
    PtyChild(const PtyChild&) = delete;
    PtyChild& operator=(const PtyChild&) = delete;

    pid_t Pid() const { return pid_; }
    int Master() const { return master_; }  // keys go in here
    int Slave() const { return slave_; }    // kept open, so its settings can be read
    // The terminal's settings as the kernel holds them, before the program started.
    const termios& SettingsAtStart() const { return settingsAtStart_; }
    // Where the program's standard output comes out.
    int ScreenMaster() const { return outputMaster_ >= 0 ? outputMaster_ : master_; }
    void CloseOutputMaster();
    void CloseMaster();  // hangs the program's terminal up

    // waitpid with a time-out: the status, or -1 when the program neither ended nor (with
    // WUNTRACED) stopped in time. While waiting, `drain` is called now and then.
    template <typename Drain>
    int Wait(int flags, std::chrono::milliseconds timeout, Drain drain);

private:
    int TryWait(int flags, int* status);

    int master_ = -1;
    int slave_ = -1;
    int outputMaster_ = -1;
    termios settingsAtStart_{};
    pid_t pid_ = -1;
    bool reaped_ = false;
};

template <typename Drain>
int PtyChild::Wait(int flags, std::chrono::milliseconds timeout, Drain drain) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (TryWait(flags, &status) == pid_) {
            return status;
        }
        drain();
    }
    return -1;
}
