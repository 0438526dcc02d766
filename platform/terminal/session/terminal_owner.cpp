#include "platform/terminal/session/terminal_owner.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string_view>

#include "platform/terminal/io/terminal_writer.h"
#include "platform/terminal/keys/keyboard_protocol.h"
#include "platform/terminal/session/thread_signals.h"

namespace terminal {
namespace {

struct State {
    Owner owner = Owner::User;
    bool pushed = false;  // the protocol's flag is on the terminal
};
// Read by signal handlers, so lock-free; written with the program thread's signals blocked.
std::atomic<State> state{};
static_assert(std::atomic<State>::is_always_lock_free);

int settingsFd = -1;
termios user{};

bool OursAreOn(Owner owner) { return owner == Owner::Star || owner == Owner::Pause; }

// A background group whose shell has gone (orphaned) is refused the terminal with EIO, as no
// stop can wait for it: only with SIGTTOU blocked is the call let through. Elsewhere SIGTTOU
// stays as it is, so that a background star whose shell lives is stopped as any job.
template <typename Call>
bool EvenOrphaned(Call call) {
    if (call()) {
        return true;
    }
    if (errno != EIO) {
        return false;
    }
    sigset_t ttou;
    sigset_t before;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    pthread_sigmask(SIG_BLOCK, &ttou, &before);
    const bool done = call();
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return done;
}

// write(2), poll(2), tcsetattr(3) and pthread_sigmask(3) alone below: safe in a handler.

void Write(std::string_view bytes) {
    EvenOrphaned([&] { return WriteAll(STDOUT_FILENO, bytes.data(), bytes.size()); });
}

void ApplyUserSettings() {
    if (settingsFd >= 0) {
        EvenOrphaned([] { return tcsetattr(settingsFd, TCSANOW, &user) == 0; });
    }
}

void ApplyStarSettings() {
    if (settingsFd < 0) {
        return;
    }
    termios keys = user;
    keys.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    keys.c_cc[VMIN] = 0;  // reads return at once; waiting is done with poll
    keys.c_cc[VTIME] = 0;
    tcsetattr(settingsFd, TCSANOW, &keys);
}

// Puts the terminal as `next` wants it, from `was`.
void Change(State was, State next) {
    if (was.pushed && !next.pushed) {
        Write(keyboard_protocol::kPop);
    }
    if (OursAreOn(was.owner) && !OursAreOn(next.owner)) {
        ApplyUserSettings();
    } else if (!OursAreOn(was.owner) && OursAreOn(next.owner)) {
        ApplyStarSettings();
    }
    if (!was.pushed && next.pushed) {
        Write(keyboard_protocol::kPush);
    }
}

// The program thread's transitions: its handlers wait until the terminal is as the state says.
void MoveTo(Owner owner, bool pushed) {
    const SignalsBlocked blocked;
    const State was = state.load();
    if (was.owner == Owner::GivenBack) {
        return;
    }
    const State next{owner, pushed};
    Change(was, next);
    state.store(next);
    if (was.pushed && !pushed) {
        ResumeOutput();  // the terminal's driver has Ctrl+S and Ctrl+Q again
    }
}

}  // namespace

bool SaveUserSettings(int fd) {
    if (tcgetattr(fd, &user) != 0) {
        return false;
    }
    settingsFd = fd;
    return true;
}

void TakeForStar(bool protocolSpoken) {
    const State now = state.load();
    if (now.owner != Owner::Star || now.pushed != protocolSpoken) {
        MoveTo(Owner::Star, protocolSpoken);
    }
}

void TakeForPause() { MoveTo(Owner::Pause, false); }

void LendToInterpreter() { MoveTo(Owner::User, false); }

Owner CurrentOwner() { return state.load().owner; }

void StopWith(void (*stop)(int), int number) {
    const State was = state.load();
    if (was.owner == Owner::GivenBack) {
        stop(number);
        return;
    }
    const State stopped{OursAreOn(was.owner) ? Owner::Stopped : was.owner, false};
    Change(was, stopped);
    state.store(stopped);
    stop(number);
    // Given back meanwhile (a handler that ended the run) or not, nothing is taken again then.
    State now = stopped;
    if (state.compare_exchange_strong(now, was)) {
        Change(stopped, was);
    }
}

void GiveBackForGood() {
    const State was = state.exchange({Owner::GivenBack, false});
    Change(was, {Owner::GivenBack, false});
}

}  // namespace terminal
