#include "platform/terminal/session/terminal_owner.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#if defined(__linux__)
#include <sys/sysmacros.h>
#endif
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <mutex>
#include <span>
#include <string_view>
#include <system_error>

#include "platform/terminal/io/terminal_reader.h"
#include "platform/terminal/io/terminal_writer.h"
#include "platform/terminal/never_destroyed.h"
#include "platform/terminal/thread_signals.h"

namespace terminal {
namespace {

// Read by signal handlers, so lock-free; written with the program thread's signals blocked.
std::atomic<TerminalState> state{};
static_assert(std::atomic<TerminalState>::is_always_lock_free);

std::atomic<bool> protocolSpoken{false};
std::atomic<bool> takeBackDue{false};
std::atomic<bool> changing{false};  // the program's thread is changing the terminal
std::atomic<int> deferredStop{0};   // a stop that came meanwhile

// Star's own description of the terminal, non-blocking: the handlers' writes give up on a
// terminal that takes no output, and the settings outlive descriptor 0 and 1 being closed or
// replaced. Where none can be opened, standard output itself.
int ownFd = STDOUT_FILENO;
int settingsFd = -1;
bool keysOnOutput = false;  // standard input and output are one terminal
termios user{};

// How long a handler waits for a terminal that takes no output before it gives up the pop:
// long enough for a busy link, short enough that an ending signal still ends star at once.
constexpr int kHandlerWriteMs = 100;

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

// How a change writes: the program's thread waits for the terminal; a handler, not for long.
enum class Writing : unsigned char { Waiting, Bounded };

// write(2), poll(2), clock_gettime(2), tcsetattr(3) and pthread_sigmask(3) alone below: safe
// in a handler.

void Write(std::string_view bytes, Writing writing) {
    EvenOrphaned([&] {
        return writing == Writing::Waiting
                   ? WriteAll(ownFd, bytes.data(), bytes.size())
                   : WriteWithin(ownFd, bytes.data(), bytes.size(), kHandlerWriteMs);
    });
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

// Sends the terminal what a transition asks for.
void Send(const Sent& sent, Writing writing) {
    if (sent.settings == Settings::User) {
        ApplyUserSettings();
    } else if (sent.settings == Settings::Star) {
        ApplyStarSettings();
    }
    if (sent.pop) {
        Write(keyboard_protocol::kPop, writing);
    }
    if (sent.push) {
        Write(keyboard_protocol::kPush, writing);
    }
}

// A handler's transition: the program's thread is not changing the terminal meanwhile.
TerminalState StepInHandler(Event event) {
    const Transition transition = Step(state.load(), event);
    Send(transition.sent, Writing::Bounded);
    state.store(transition.next);
    return transition.next;
}

// The question about the keyboard, and until when its answers are due. A slow link takes a few
// hundred milliseconds; an answer that has not come by then is taken never to.
constexpr auto kAnswerWait = std::chrono::seconds(1);

struct Answers {
    std::mutex mutex;
    std::condition_variable done;
    bool due = false;
    std::chrono::steady_clock::time_point by{};
};

Answers& TheAnswers() { return NeverDestroyed<Answers>(); }

// Star's own suspension of its output: the reader's thread suspends and releases it, the
// program's thread waits.
struct OutputSuspension {
    std::mutex mutex;
    std::condition_variable released;
    bool suspended = false;
};

OutputSuspension& TheSuspension() { return NeverDestroyed<OutputSuspension>(); }

void SuspendOutput() {
    OutputSuspension& output = TheSuspension();
    const std::lock_guard lock(output.mutex);
    output.suspended = true;
}

void ReleaseOutput() {
    OutputSuspension& output = TheSuspension();
    const std::lock_guard lock(output.mutex);
    output.suspended = false;
    output.released.notify_all();
}

// After a change: a stop deferred meanwhile comes now, with the terminal as the state says.
void RaiseDeferredStop() {
    if (const int number = deferredStop.exchange(0); number != 0) {
        static_cast<void>(raise(number));  // handled at once: the stop, or nothing
    }
}

// The program thread's transitions: its handlers wait until the terminal is as the state says.
void MoveBy(Event event) {
    Transition transition;
    bool popped = false;
    {
        const SignalsBlocked blocked;
        changing = true;
        transition = Step(state.load(), event);
        Send(transition.sent, Writing::Waiting);
        state.store(transition.next);
        popped = transition.sent.pop;
        changing = false;
    }
    if (popped) {
        ReleaseOutput();  // the terminal's driver has Ctrl+S and Ctrl+Q again
    }
    RaiseDeferredStop();
}

// Whether `a` and `b` are descriptors of one terminal.
bool SameTerminal(int a, int b) {
    struct stat first {};
    struct stat second {};
    return fstat(a, &first) == 0 && fstat(b, &second) == 0 && first.st_rdev == second.st_rdev;
}

// Opens `name`, kept only where it is the terminal on `fd` by `same`.
int OpenAs(const char* name, int flags, int fd, bool (*same)(int, int)) {
    const int opened = open(name, flags);
    if (opened >= 0 && !same(opened, fd)) {
        close(opened);
        return -1;
    }
    return opened;
}

#if defined(__linux__)
// `prefix` and then `number` in `name`; false where they do not fit. Not snprintf: the C
// library's formatting would be paged in for this alone, before the first star.
bool Numbered(std::span<char> name, std::string_view prefix, unsigned long number) {
    if (prefix.size() >= name.size()) {
        return false;
    }
    char* const digits = std::copy(prefix.begin(), prefix.end(), name.data());
    const std::to_chars_result end = std::to_chars(digits, &name.back(), number);
    if (end.ec != std::errc{}) {
        return false;
    }
    *end.ptr = '\0';
    return true;
}

// Whether `a` and `b` are one file: one pseudo-terminal of one devpts, not the same number of
// another one (a container mounts its own).
bool SameFile(int a, int b) {
    struct stat first {};
    struct stat second {};
    return fstat(a, &first) == 0 && fstat(b, &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

// Opens the pseudo-terminal on `fd` by its name, /dev/pts/N, read from its device number:
// the way that stays out of /proc, whose first use by a process costs more than the rest of
// star's start beyond its floor. -1 for any other terminal, or a name that is not it.
int OpenPseudoTerminal(int fd, int flags) {
    constexpr unsigned kPseudoTerminalMajor = 136;  // Linux's Unix 98 pseudo-terminals
    struct stat status {};
    char name[32];
    if (fstat(fd, &status) != 0 || !S_ISCHR(status.st_mode) ||
        major(status.st_rdev) != kPseudoTerminalMajor ||
        !Numbered(name, "/dev/pts/", minor(status.st_rdev))) {
        return -1;
    }
    return OpenAs(name, flags, fd, SameFile);
}
#endif

// A description of the terminal on `fd` of star's own: setting O_NONBLOCK on `fd` itself would
// change the description that the shell shares, and outlive star.
int OpenOwnDescription(int fd) {
    constexpr int kFlags = O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    char name[PATH_MAX];
#if defined(__linux__)
    if (const int opened = OpenPseudoTerminal(fd, kFlags); opened >= 0) {
        return opened;
    }
    // Opens the terminal anew, whatever name it has in this mount namespace.
    if (Numbered(name, "/proc/self/fd/", static_cast<unsigned long>(fd))) {
        if (const int opened = open(name, kFlags); opened >= 0) {
            return opened;
        }
    }
#endif
    if (ttyname_r(fd, name, sizeof name) != 0) {
        return -1;
    }
    return OpenAs(name, kFlags, fd, SameTerminal);
}

}  // namespace

bool SaveUserSettings(int inFd, int outFd) {
    if (tcgetattr(inFd, &user) != 0) {
        return false;
    }
    if (const int own = OpenOwnDescription(outFd); own >= 0) {
        ownFd = own;
    } else {
        ownFd = outFd;
    }
    // The settings belong to the keys' terminal: star's own description where it is that one.
    keysOnOutput = SameTerminal(inFd, outFd);
    settingsFd = keysOnOutput ? ownFd : inFd;
    return true;
}

bool KeysComeFromTheOutputsTerminal() { return keysOnOutput; }

void TakeForStar() {
    const bool spoken = protocolSpoken.load();
    const TerminalState now = state.load();
    if (now.owner != Owner::Star || now.pushed != spoken) {
        MoveBy(spoken ? Event::TakeForStarSpoken : Event::TakeForStar);
    }
}

void TakeForPause() { MoveBy(Event::TakeForPause); }

void LendToInterpreter() { MoveBy(Event::LendToInterpreter); }

Owner CurrentOwner() { return state.load().owner; }

void AskAboutTheKeyboard() {
    Answers& answers = TheAnswers();
    std::chrono::steady_clock::time_point by;
    {
        const std::lock_guard lock(answers.mutex);
        answers.due = true;  // before the question: the answer may come at once
        answers.by = by = std::chrono::steady_clock::now() + kAnswerWait;
    }
    ExpectAnswers(by);
    WriteAll(STDOUT_FILENO, keyboard_protocol::kQuery.data(), keyboard_protocol::kQuery.size());
}

void AwaitAnswers() {
    Answers& answers = TheAnswers();
    {
        const std::lock_guard lock(answers.mutex);
        if (!answers.due || std::chrono::steady_clock::now() >= answers.by) {
            return;
        }
    }
    ReadForAnswers();
    std::unique_lock lock(answers.mutex);
    answers.done.wait_until(lock, answers.by, [&] { return !answers.due; });
}

void NoteProtocolSpoken() { protocolSpoken = true; }

void NoteAnswersDone() {
    Answers& answers = TheAnswers();
    const std::lock_guard lock(answers.mutex);
    answers.due = false;
    answers.done.notify_all();
}

void ActAsTheDriver(const keyboard_protocol::DriverAction& action) {
    if (action.flushInput) {
        tcflush(STDIN_FILENO, TCIFLUSH);
    }
    // During the pause the driver has Ctrl+S and Ctrl+Q again: nothing could release it.
    if (action.suspendOutput && state.load().owner == Owner::Star) {
        SuspendOutput();
    }
    if (action.releaseOutput) {
        ReleaseOutput();
    }
    if (action.signal != 0) {
        if (const pid_t group = tcgetpgrp(TerminalFd()); group > 0) {
            kill(-group, action.signal);
        }
    }
}

bool OutputSuspended() {
    OutputSuspension& output = TheSuspension();
    const std::lock_guard lock(output.mutex);
    return output.suspended;
}

void AwaitOutput() {
    OutputSuspension& output = TheSuspension();
    std::unique_lock lock(output.mutex);
    while (output.suspended) {
        // A handler cannot wake this: a continue is looked for now and then.
        output.released.wait_for(lock, std::chrono::milliseconds(50));
        if (takeBackDue.load()) {
            lock.unlock();
            TakeBackAfterContinue();
            lock.lock();
        }
    }
}

void StopWith(void (*stop)(int), int number) {
    const bool stoppedHere = StepInHandler(Event::Stop).owner == Owner::Stopped;
    stop(number);
    // SIGCONT waits behind this handler when the stop happened; where it was dropped (an
    // orphaned group), the terminal is taken back now, as it was.
    sigset_t pending;
    sigemptyset(&pending);
    if (!stoppedHere || (sigpending(&pending) == 0 && sigismember(&pending, SIGCONT))) {
        NoteContinued();
        return;
    }
    StepInHandler(Event::TakeBack);
}

void NoteContinued() { takeBackDue = true; }

bool DeferStopWhileChanging(int number) {
    if (!changing.load()) {
        return false;
    }
    deferredStop = number;
    return true;
}

bool TakeBackDue() { return takeBackDue.load(); }

bool TakeBackAfterContinue() {
    if (!takeBackDue.exchange(false)) {
        return false;
    }
    MoveBy(Event::TakeBack);
    return true;
}

void GiveBackForGood() {
    // From any thread: the state is given back first, so that no other transition follows.
    const TerminalState was = state.exchange({Owner::GivenBack, false});
    Send(Step(was, Event::GiveBack).sent, Writing::Bounded);
}

int TerminalFd() { return settingsFd >= 0 ? settingsFd : STDIN_FILENO; }

}  // namespace terminal
