#include "platform/terminal/session/terminal_settings.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

#include "platform/terminal/session/keyboard_flags.h"
#include "platform/terminal/session/thread_signals.h"

namespace terminal {
namespace {

int settingsFd = -1;
termios saved{};

enum class Mode : int { User, Keys, UserForGood };
// Read by signal handlers, so lock-free.
std::atomic<Mode> mode{Mode::User};
static_assert(std::atomic<Mode>::is_always_lock_free);

// Changes of mode come from the program's thread and from the reader's, which ends the
// process when the terminal goes; each change and its settings go together.
std::mutex changing;

void Leave(Mode next) {
    const SignalsHeld held;
    const std::lock_guard lock(changing);
    PopKeyboardFlags();  // wherever key mode is left, the terminal's keys are as before too
    if (mode.load() == Mode::Keys) {
        ApplySavedSettings();
    }
    if (mode.load() != Mode::UserForGood) {
        mode.store(next);
    }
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
    const SignalsHeld held;
    const std::lock_guard lock(changing);
    if (mode.load() == Mode::UserForGood) {
        return;
    }
    mode.store(Mode::Keys);
    ApplyKeyMode();
}

void LeaveKeyMode() { Leave(Mode::User); }

void LeaveKeyModeForGood() { Leave(Mode::UserForGood); }

bool InKeyMode() { return mode.load() == Mode::Keys; }

void ApplySavedSettings() {
    if (settingsFd >= 0) {
        tcsetattr(settingsFd, TCSANOW, &saved);
    }
}

void ApplyKeyMode() {
    if (settingsFd < 0) {
        return;
    }
    termios keys = saved;
    keys.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    keys.c_cc[VMIN] = 0;  // reads return at once; waiting is done with poll
    keys.c_cc[VTIME] = 0;
    tcsetattr(settingsFd, TCSANOW, &keys);
}

}  // namespace terminal
