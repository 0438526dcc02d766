#include "platform/terminal/io/terminal_reader.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "platform/terminal/io/terminal_wait.h"
#include "platform/terminal/io/terminal_writer.h"
#include "platform/terminal/io/window_size.h"
#include "platform/terminal/keys/keyboard_protocol.h"
#include "platform/terminal/session/keyboard_flags.h"
#include "platform/terminal/session/thread_signals.h"

namespace terminal {
namespace {

constexpr int kInputFd = STDIN_FILENO;
using Clock = KeyAssembly::Clock;
using Waiting = KeyAssembly::Waiting;

// How long the terminal is given to answer the question about its keyboard. A slow link
// takes a few hundred milliseconds; an answer that has not come by then is taken never to.
constexpr auto kAnswerWait = std::chrono::seconds(1);

enum class Reader : unsigned char { NotStarted, Reading, Pausing, Paused, Ended };

struct Input {
    std::mutex mutex;
    // Records arrived, the reader paused, or input ended.
    std::condition_variable changed;
    Reader reader = Reader::NotStarted;
    InputQueue queue;
    KeyAssembly keys;
    Waiting waiting = Waiting::ForBytes;
    InputEnded onEnded = nullptr;
    int emptyReads = 0;      // reads in a row that found nothing after a wait said "readable"
    bool answerDue = false;  // asked about the keyboard; its last answer not yet in
    Clock::time_point answersBy{};
};

// Never destroyed: the reader's thread may still run while the process exits.
Input& TheInput() {
    static Input* const input = new Input;
    return *input;
}

// Written to wake the reader from its wait; the signal handler for resizes uses it too.
std::atomic<int> wakeWriteFd{-1};
int wakeReadFd = -1;

INPUT_RECORD WindowSizeRecord() {
    INPUT_RECORD record{};
    record.EventType = WINDOW_BUFFER_SIZE_EVENT;
    record.Event.WindowBufferSizeEvent.dwSize = WindowSize();
    return record;
}

int MsUntil(Clock::time_point when) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(when - Clock::now());
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}

bool Retry(int error) { return error == EINTR || error == EAGAIN || error == EWOULDBLOCK; }

// Whether the terminal has gone, asked of the terminal itself: on a hung-up terminal Linux
// fails every ioctl with EIO. The error, or nothing while it is there.
std::optional<int> TerminalGone() {
    termios settings{};
    if (tcgetattr(kInputFd, &settings) != 0) {
        return errno;
    }
    return std::nullopt;
}

// Reads up to `limit` bytes of what the terminal has, after a wait that reported `events` on
// it. The end of input, when it has come: 0 for a hang-up, else the error of the read. EIO
// is either a hang-up or a read from the background that no stop can wait out.
std::optional<int> ReadTerminal(Input& in, short events, std::size_t limit) {
    const std::span<unsigned char> room = in.keys.Room();
    if ((events & (POLLIN | POLLHUP | POLLERR)) && !room.empty()) {
        const ssize_t got = read(kInputFd, room.data(), std::min(room.size(), limit));
        if (got > 0) {
            in.emptyReads = 0;
            in.keys.Arrived(static_cast<std::size_t>(got), Clock::now());
            return std::nullopt;
        }
        // Readable, yet nothing to read: input flushed meanwhile (settings applied with
        // TCSAFLUSH, the driver's Ctrl+C), or the end of input. A hang-up says so in POLLHUP
        // and in the terminal's own calls failing; a wait without POLLHUP, where the terminal's
        // calls may still answer, takes a second such read with nothing read between for one.
        if (got == 0) {
            if (const std::optional<int> gone = TerminalGone()) {
                return gone;
            }
            const bool ended = (events & POLLHUP) || (!kWaitReportsHangUps && ++in.emptyReads > 1);
            return ended ? std::optional<int>{0} : std::nullopt;
        }
        if (!Retry(errno)) {
            return errno;
        }
    }
    if (events & POLLNVAL) {
        return EBADF;
    }
    if (events & (POLLHUP | POLLERR)) {
        return 0;
    }
    return std::nullopt;
}

// The settings that say which keys the terminal's driver acts on.
void ReadDriverSettings(Input& in) {
    termios settings{};
    if (tcgetattr(kInputFd, &settings) == 0) {
        in.keys.SetDriverSettings(settings);
    }
}

// Does what the terminal's driver would have done had the key come as a control character:
// the output let go first, so that the signal's handler can write.
void ActAsTheDriver(Input& in, const keyboard_protocol::DriverAction& action) {
    if (action.flushInput) {
        tcflush(kInputFd, TCIFLUSH);
        in.keys.Drop();
    }
    // Only the thread that holds the input calls tcflow, an ioctl of the terminal's.
    if (action.stopOutput) {
        tcflow(kInputFd, TCOOFF);  // NOLINT(concurrency-mt-unsafe)
    }
    if (action.startOutput) {
        tcflow(kInputFd, TCOON);  // NOLINT(concurrency-mt-unsafe)
    }
    if (action.signal != 0) {
        if (const pid_t group = tcgetpgrp(kInputFd); group > 0) {
            kill(-group, action.signal);
        }
    }
}

// Queues the keys in what has been read. Where `reading` (the program has the terminal), a
// terminal that says it speaks the keyboard protocol has it turned on at once.
void Decode(Input& in, bool reading) {
    for (;;) {
        in.waiting = in.keys.Decode(in.queue, Clock::now());
        const KeyAssembly::Heard heard = in.keys.TakeHeard();
        if (heard.answer == KeyAssembly::Answer::ProtocolFlags && in.answerDue) {
            NoteKeyboardProtocol();
            if (reading) {
                PushKeyboardFlags();
            }
        }
        if (heard.answer == KeyAssembly::Answer::DeviceAttributes && in.answerDue) {
            in.answerDue = false;
            in.changed.notify_all();
        }
        if (heard.answer == KeyAssembly::Answer::None && !heard.action.Any()) {
            return;
        }
        ActAsTheDriver(in, heard.action);
    }
}

// With the reader paused: reads the terminal on this thread until `done` holds, `until` has
// come, or input has ended (false). One byte at a time, so that whatever follows what is
// looked for stays in the terminal; `readHere` says whether any byte was read.
template <typename Done>
bool ReadHere(Input& in, std::unique_lock<std::mutex>& lock, Done done,
              std::optional<Clock::time_point> until, bool& readHere) {
    while (!done()) {
        if (in.reader == Reader::Ended) {
            return false;
        }
        int limitMs = in.waiting == Waiting::ForHold ? MsUntil(in.keys.HoldEnds()) : -1;
        if (until) {
            if (Clock::now() >= *until) {
                return true;
            }
            limitMs = limitMs < 0 ? MsUntil(*until) : std::min(limitMs, MsUntil(*until));
        }
        pollfd terminal{kInputFd, POLLIN, 0};
        lock.unlock();
        const int ready = WaitFor(&terminal, 1, limitMs);
        const int waitError = errno;
        lock.lock();
        if (ready < 0 && !Retry(waitError)) {
            in.reader = Reader::Ended;
            return false;
        }
        if (ready > 0 && ReadTerminal(in, terminal.revents, 1)) {
            in.reader = Reader::Ended;
            return false;
        }
        readHere = readHere || ready > 0;
        Decode(in, false);
    }
    return true;
}

// How often a reader waiting for room looks at the terminal, when its wait cannot tell it of a
// hang-up: at least once a second.
constexpr int kHangUpCheckMs = 1000;

void DrainWakes() {
    char drained[64];
    while (read(wakeReadFd, drained, sizeof drained) > 0) {
    }
}

// Named, so that a look at the program's threads (top -H, a debugger) tells them apart.
void NameThisThread(const char* name) {
#if defined(__APPLE__)
    pthread_setname_np(name);
#elif defined(__linux__)
    pthread_setname_np(pthread_self(), name);
#else
    (void)name;
#endif
}

void ReadInBackground() {
    NameThisThread(kReaderThreadName);
    const AlternateSignalStack handlersStack;
    Input& in = TheInput();
    std::unique_lock lock(in.mutex);
    while (in.reader != Reader::Ended) {
        if (in.reader == Reader::Pausing) {
            in.reader = Reader::Paused;
            in.changed.notify_all();
        }
        const bool reading = in.reader == Reader::Reading;
        // A hang-up is reported whatever is asked: watched for even with no room for bytes.
        const short wanted = in.waiting == Waiting::ForRoom ? 0 : POLLIN;
        pollfd fds[2] = {{wakeReadFd, POLLIN, 0}, {reading ? kInputFd : -1, wanted, 0}};
        const bool forRoom = reading && in.waiting == Waiting::ForRoom && !kWaitReportsHangUps;
        const int limitMs = reading && in.waiting == Waiting::ForHold ? MsUntil(in.keys.HoldEnds())
                            : forRoom                                 ? kHangUpCheckMs
                                                                      : -1;
        lock.unlock();
        WaitFor(fds, 2, limitMs);
        DrainWakes();
        lock.lock();
        if (in.reader != Reader::Reading) {
            continue;  // paused meanwhile: what the terminal has now is for whoever reads next
        }
        const std::size_t queued = in.queue.Size();
        const std::optional<int> ended =
            forRoom ? TerminalGone() : ReadTerminal(in, fds[1].revents, SIZE_MAX);
        if (TakeResize()) {
            in.queue.Push(WindowSizeRecord());
        }
        Decode(in, true);
        if (in.queue.Size() != queued) {
            in.changed.notify_all();
        }
        if (ended) {
            in.reader = Reader::Ended;
            in.changed.notify_all();
            const InputEnded onEnded = in.onEnded;
            lock.unlock();
            if (onEnded) {
                onEnded(*ended);
            }
            return;
        }
    }
}

bool OpenWakePipe() {
    int fds[2];
    if (pipe(fds) != 0) {
        return false;
    }
    for (int fd : fds) {
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        fcntl(fd, F_SETFD, FD_CLOEXEC);  // an interpreter we start has no use for it
    }
    wakeReadFd = fds[0];
    wakeWriteFd.store(fds[1]);
    return true;
}

bool StartThread() {
    if (wakeReadFd < 0 && !OpenWakePipe()) {
        return false;  // a reader that cannot be woken could not be paused
    }
    // Signals are for the program's own thread, whose handlers restore the terminal; but a
    // fault goes to the thread that made it.
    sigset_t mask = AllButJobControlStops();
    sigset_t before;
    for (int fault : kFaultSignals) {
        sigdelset(&mask, fault);
    }
    pthread_sigmask(SIG_SETMASK, &mask, &before);
    bool started = true;
    try {
        std::thread(ReadInBackground).detach();
    } catch (const std::system_error&) {
        started = false;
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return started;
}

}  // namespace

bool StartReading(InputEnded onEnded) {
    Input& in = TheInput();
    const std::lock_guard lock(in.mutex);
    in.onEnded = onEnded;
    if (in.reader == Reader::NotStarted || in.reader == Reader::Ended) {
        // A terminal in the place of one that went: the old reader ended with it.
        in.keys.Drop();
        ReadDriverSettings(in);
        in.waiting = Waiting::ForBytes;
        if (!StartThread()) {
            in.reader = Reader::Ended;
            return false;
        }
    }
    in.reader = Reader::Reading;
    WakeReader();
    return true;
}

void ResumeReading() {
    Input& in = TheInput();
    const std::lock_guard lock(in.mutex);
    if (in.reader == Reader::Paused || in.reader == Reader::Pausing) {
        ReadDriverSettings(in);
        in.reader = Reader::Reading;
        WakeReader();
    }
}

void PauseReading() {
    Input& in = TheInput();
    std::unique_lock lock(in.mutex);
    if (in.reader == Reader::Reading) {
        in.reader = Reader::Pausing;
        WakeReader();
    }
    in.changed.wait(lock, [&] { return in.reader != Reader::Pausing; });
}

void WakeReader() {
    const int savedErrno = errno;
    if (const int fd = wakeWriteFd.load(std::memory_order_relaxed); fd >= 0) {
        const char wake = 0;
        [[maybe_unused]] const ssize_t ignored = write(fd, &wake, 1);  // full: a wake is due
    }
    errno = savedErrno;
}

std::size_t PendingInput() {
    Input& in = TheInput();
    const std::lock_guard lock(in.mutex);
    return in.queue.Size();
}

std::size_t CopyInput(INPUT_RECORD* records, std::size_t count, bool take) {
    Input& in = TheInput();
    std::unique_lock lock(in.mutex);
    if (take && count > 0) {
        in.changed.wait(lock, [&] { return in.queue.Size() > 0 || in.reader == Reader::Ended; });
    }
    const std::size_t copied = in.queue.Copy(records, count, take);
    if (take && copied > 0 && in.waiting == Waiting::ForRoom) {
        WakeReader();  // keys wait for the room just made
    }
    return copied;
}

bool TakeKeyPress() {
    Input& in = TheInput();
    std::unique_lock lock(in.mutex);
    ReadDriverSettings(in);
    Decode(in, false);  // bytes read before now count as keys typed before now
    bool readHere = false;
    if (!ReadHere(
            in, lock, [&] { return in.queue.TakePauseAnswer(); }, std::nullopt, readHere)) {
        return false;
    }
    if (readHere) {
        in.keys.Drop();  // what is left followed an Esc within the hold: one key with it
    }
    return true;
}

void AskAboutTheKeyboard() {
    Input& in = TheInput();
    {
        const std::lock_guard lock(in.mutex);
        in.answerDue = true;  // before the question: the answer may come at once
        in.answersBy = Clock::now() + kAnswerWait;
    }
    WriteAll(STDOUT_FILENO, keyboard_protocol::kQuery.data(), keyboard_protocol::kQuery.size());
}

void AwaitAnswers() {
    Input& in = TheInput();
    std::unique_lock lock(in.mutex);
    if (in.reader == Reader::Reading) {
        in.changed.wait_until(lock, in.answersBy,
                              [&] { return !in.answerDue || in.reader == Reader::Ended; });
    } else if (in.reader == Reader::Paused) {
        bool readHere = false;
        ReadHere(
            in, lock, [&] { return !in.answerDue; }, in.answersBy, readHere);
    }
    in.answerDue = false;  // what has not come by now is taken never to come
}

}  // namespace terminal
