#include "platform/terminal/session/terminal_owner.h"

#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <iterator>
#include <mutex>
#include <string_view>

#include "platform/terminal/io/own_description.h"
#include "platform/terminal/io/terminal_reader.h"
#include "platform/terminal/io/terminal_wait.h"
#include "platform/terminal/io/terminal_writer.h"
#include "platform/terminal/never_destroyed.h"
#include "platform/terminal/thread_signals.h"

namespace terminal {
namespace {

// One of the flag's sequences that the program's thread has begun to write, and how many of its
// bytes the terminal has taken: whoever writes next finishes it first, so that nothing lands
// inside it.
enum class Sequence : unsigned char { None, Push, Pop };
struct Begun {
    Sequence sequence = Sequence::None;
    unsigned char written = 0;
};

// What the terminal has, as one word: a handler reads the state and a sequence begun together.
struct alignas(8) Owned {
    TerminalState terminal;
    Begun begun;
};

// Read by signal handlers, so lock-free; written by the program's thread with its handlers kept
// out for the moment of each write, and by the handlers.
std::atomic<Owned> owned{};
static_assert(std::atomic<Owned>::is_always_lock_free);

std::atomic<bool> protocolSpoken{false};
std::atomic<bool> pushGivenUp{false};  // the terminal took none of a push in time: never again
std::atomic<bool> takeBackDue{false};
std::atomic<bool> changing{false};  // the program's thread is changing the terminal
std::atomic<int> deferredStop{0};   // a stop that came meanwhile
// Continues so far, and how many there had been when the stop was deferred: a stop that a
// continue has overtaken is over.
std::atomic<unsigned> continues{0};
std::atomic<unsigned> continuesBeforeTheStop{0};

// Star's own description of the terminal, non-blocking: no write of the flag waits on a
// terminal that takes no output, and the settings outlive descriptor 0 and 1 being closed or
// replaced. Where none can be opened, standard output itself.
int ownFd = STDOUT_FILENO;
int settingsFd = -1;
bool keysOnOutput = false;  // standard input and output are one terminal
termios user{};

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

// write(2), poll(2), clock_gettime(2), tcgetattr(3), tcsetattr(3), tcgetpgrp(3), getpgrp(2)
// and pthread_sigmask(3) alone below: safe in a handler.

std::string_view BytesOf(Sequence sequence) {
    return sequence == Sequence::Push ? keyboard_protocol::kPush : keyboard_protocol::kPop;
}

void WriteInHandler(std::string_view bytes) {
    EvenOrphaned([&] { return WriteWithin(ownFd, bytes.data(), bytes.size(), kBoundedWriteMs); });
}

termios StarSettings() {
    termios keys = user;
    keys.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    keys.c_cc[VMIN] = 0;  // reads return at once; waiting is done with poll
    keys.c_cc[VTIME] = 0;
    return keys;
}

void ApplyUserSettings() {
    if (settingsFd >= 0) {
        EvenOrphaned([] { return tcsetattr(settingsFd, TCSANOW, &user) == 0; });
    }
}

void ApplyStarSettings() {
    if (settingsFd >= 0) {
        const termios keys = StarSettings();
        tcsetattr(settingsFd, TCSANOW, &keys);
    }
}

// Whether star's job is not the terminal's foreground one: another program, or the shell, may
// have the terminal now.
bool InTheBackground() {
    const pid_t foreground = tcgetpgrp(TerminalFd());
    return foreground > 0 && foreground != getpgrp();
}

// Whether the terminal's settings are still those star put on it: nobody has put their own.
bool StarSettingsOn() {
    termios now{};
    if (settingsFd < 0 || tcgetattr(settingsFd, &now) != 0) {
        return false;
    }
    const termios keys = StarSettings();
    return now.c_iflag == keys.c_iflag && now.c_oflag == keys.c_oflag &&
           now.c_cflag == keys.c_cflag && now.c_lflag == keys.c_lflag &&
           std::equal(std::begin(now.c_cc), std::end(now.c_cc), std::begin(keys.c_cc));
}

// The terminal as it stands once a sequence begun is finished, in a handler.
TerminalState Finished(const Owned& now) {
    TerminalState terminal = now.terminal;
    if (now.begun.written > 0) {
        WriteInHandler(BytesOf(now.begun.sequence).substr(now.begun.written));
        terminal.pushed = now.begun.sequence == Sequence::Push;
    }
    return terminal;
}

// Sends the terminal what a handler's transition asks for.
void SendInHandler(const Sent& sent) {
    if (sent.settings == Settings::User) {
        ApplyUserSettings();
    } else if (sent.settings == Settings::Star) {
        ApplyStarSettings();
    }
    if (sent.pop) {
        WriteInHandler(keyboard_protocol::kPop);
    }
    if (sent.push) {
        WriteInHandler(keyboard_protocol::kPush);
    }
}

// A handler's transition: the program's thread is not changing the terminal meanwhile.
TerminalState StepInHandler(Event event) {
    const Transition transition = Step(Finished(owned.load()), event);
    SendInHandler(transition.sent);
    owned.store({transition.next, {}});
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

// The program thread's write of one of the flag's sequences, whole, or not at all where the
// terminal takes none of it within `boundMs` (no bound where negative). It waits for room with
// every signal let in; each write is one that never waits, made with the handlers kept out and
// noted in `at` and the state at once, so that a handler knows to the byte what the terminal
// has. Once the terminal has taken part of it, the rest is waited for however long it takes.
bool WriteFlag(TerminalState& at, Sequence sequence, int boundMs) {
    const std::string_view bytes = BytesOf(sequence);
    std::size_t written = 0;
    const timespec start = MonotonicNow();
    while (written < bytes.size()) {
        int left = -1;
        if (written == 0 && boundMs >= 0 && (left = boundMs - MsSince(start)) <= 0) {
            return false;
        }
        pollfd output{ownFd, POLLOUT, 0};
        if (WaitFor(&output, 1, left) < 0 && errno != EINTR) {
            return false;
        }
        if ((output.revents & POLLOUT) == 0) {
            continue;
        }
        const SignalsBlocked blocked;
        const std::string_view rest = bytes.substr(written);
        ssize_t got = -1;
        EvenOrphaned([&] { return (got = write(ownFd, rest.data(), rest.size())) >= 0; });
        if (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            return false;  // the terminal has gone
        }
        if (got > 0) {
            written += static_cast<std::size_t>(got);
            if (written == bytes.size()) {
                at.pushed = sequence == Sequence::Push;
                owned.store({at, {}});
            } else {
                owned.store({at, {sequence, static_cast<unsigned char>(written)}});
            }
        }
    }
    return true;
}

// After a change: a stop deferred meanwhile comes now, with the terminal as the state says,
// unless a continue has come since.
void RaiseDeferredStop() {
    const int number = deferredStop.exchange(0);
    if (number != 0 && continues.load() == continuesBeforeTheStop.load()) {
        static_cast<void>(raise(number));  // handled at once: the stop, or nothing
    }
}

// The program thread's transitions. A handler may come at any moment of one but a call's own,
// and finds the terminal as the state says, or the settings put on it just before the state
// says so: where star's settings go on, the state says so first, and where the user's do,
// after; a handler in between puts the user's on once more, which changes nothing. A stop
// waits until the change is done.
void MoveBy(Event event) {
    changing = true;
    const Owned was = owned.load();
    const Transition transition = Step(was.terminal, event);
    TerminalState at = transition.next;
    at.pushed = was.terminal.pushed;
    {
        const SignalsBlocked blocked;
        if (transition.sent.settings == Settings::User) {
            ApplyUserSettings();
        }
        owned.store({at, {}});
        if (transition.sent.settings == Settings::Star) {
            ApplyStarSettings();
        }
    }
    if (transition.sent.pop) {
        WriteFlag(at, Sequence::Pop, -1);
    }
    // A terminal that took none of it speaks without it from now on, as one that never spoke it.
    if (transition.sent.push && !WriteFlag(at, Sequence::Push, kBoundedWriteMs)) {
        pushGivenUp = true;
    }
    changing = false;
    if (transition.sent.pop) {
        ReleaseOutput();  // the terminal's driver has Ctrl+S and Ctrl+Q again
    }
    RaiseDeferredStop();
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
    const bool spoken = protocolSpoken.load() && !pushGivenUp.load();
    const TerminalState now = owned.load().terminal;
    if (now.owner != Owner::Star || now.pushed != spoken) {
        MoveBy(spoken ? Event::TakeForStarSpoken : Event::TakeForStar);
    }
}

void TakeForPause() { MoveBy(Event::TakeForPause); }

void LendToInterpreter() { MoveBy(Event::LendToInterpreter); }

Owner CurrentOwner() { return owned.load().terminal.owner; }

void AskAboutTheKeyboard() {
    Answers& answers = TheAnswers();
    {
        const std::lock_guard lock(answers.mutex);
        answers.due = true;  // before the question: the answer may come at once
        answers.by = std::chrono::steady_clock::now() + kAnswerWait;
    }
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

KeyAssembly::AnswersBy AnswersDue() {
    Answers& answers = TheAnswers();
    const std::lock_guard lock(answers.mutex);
    // Past `by`, a late answer still counts when it comes, but nothing waits for it.
    return answers.due ? KeyAssembly::AnswersBy(answers.by) : std::nullopt;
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
    if (action.suspendOutput && owned.load().terminal.owner == Owner::Star) {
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

void NoteKeysQueued() {
    // As the driver's IXANY: any key lets suspended output go.
    if ((user.c_iflag & IXANY) != 0 && OutputSuspended()) {
        ReleaseOutput();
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
    // orphaned group), the terminal is taken back now, as it was. Never from the background,
    // where a stop sent since (the reader's SIGTTIN, say) may have dropped the SIGCONT that
    // continued star: the program's thread takes it back there, stopped first as any job.
    sigset_t pending;
    sigemptyset(&pending);
    if (!stoppedHere || (sigpending(&pending) == 0 && sigismember(&pending, SIGCONT)) ||
        InTheBackground()) {
        NoteContinued();
        return;
    }
    StepInHandler(Event::TakeBack);
}

void NoteContinued() {
    continues.fetch_add(1);
    takeBackDue = true;
}

bool DeferStopWhileChanging(int number) {
    if (!changing.load()) {
        return false;
    }
    continuesBeforeTheStop = continues.load();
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
    const TerminalState was = Finished(owned.exchange({{Owner::GivenBack, false}, {}}));
    Sent sent = Step(was, Event::GiveBack).sent;
    // From the background, what another has put on the terminal since is theirs: the user's
    // settings go back only over star's own. The flag is star's wherever it is.
    if (sent.settings == Settings::User && InTheBackground() && !StarSettingsOn()) {
        sent.settings = Settings::Unchanged;
    }
    SendInHandler(sent);
}

int TerminalFd() { return settingsFd >= 0 ? settingsFd : STDIN_FILENO; }

}  // namespace terminal
