#include "platform/terminal/terminal_settings.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>

#include "platform/terminal/terminal_input.h"
#include "platform/terminal/terminal_screen.h"

namespace terminal {
namespace {

int settingsFd = -1;
termios saved{};
// Whether key mode should be on: a stopped program turns it back on when it continues.
volatile sig_atomic_t keyModeWanted = 0;

void ApplyKeyMode() {
    termios keys = saved;
    keys.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    keys.c_cc[VMIN] = 0;  // reads return at once; waiting is done with poll
    keys.c_cc[VTIME] = 0;
    tcsetattr(settingsFd, TCSANOW, &keys);
}

void RestoreSaved() {
    if (settingsFd >= 0) {
        tcsetattr(settingsFd, TCSANOW, &saved);
    }
}

// Ctrl+C, kill, a closed terminal: put the settings back, then die of the same signal.
void OnTerminatingSignal(int number) {
    const int savedErrno = errno;
    RestoreSaved();
    signal(number, SIG_DFL);
    raise(number);  // delivered, with the default action, once this handler returns
    errno = savedErrno;
}

// Ctrl+Z: stop with the user's settings, and take the keys back on continuing. SIGSTOP,
// unlike SIGTSTP, cannot be dropped when the process group is orphaned.
void OnStopSignal(int) {
    const int savedErrno = errno;
    RestoreSaved();
    raise(SIGSTOP);
    if (keyModeWanted) {
        ApplyKeyMode();
    }
    errno = savedErrno;
}

void OnResize(int) {
    NoteResize();
    WakeReader();  // it queues the resize record
}

void Handle(int number, void (*handler)(int)) {
    struct sigaction current {};
    sigaction(number, nullptr, &current);
    if (current.sa_handler == SIG_IGN) {
        return;
    }
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // No other of our handlers may run inside this one: they share the saved settings.
    for (int other : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGWINCH}) {
        sigaddset(&action.sa_mask, other);
    }
    action.sa_flags = SA_RESTART;
    sigaction(number, &action, nullptr);
}

}  // namespace

bool SaveSettings(int fd) {
    if (tcgetattr(fd, &saved) != 0) {
        return false;
    }
    settingsFd = fd;
    return true;
}

void EnterKeyMode() {
    keyModeWanted = 1;
    ApplyKeyMode();
}

void LeaveKeyMode() {
    keyModeWanted = 0;
    RestoreSaved();
}

void HandleSignals() {
    for (int number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        Handle(number, OnTerminatingSignal);
    }
    Handle(SIGTSTP, OnStopSignal);
    Handle(SIGWINCH, OnResize);
}

}  // namespace terminal
