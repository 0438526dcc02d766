#include "platform/terminal/io/terminal_reader.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

#include "platform/terminal/io/terminal_wait.h"
#include "platform/terminal/io/terminal_writer.h"
#include "platform/terminal/io/window_size.h"
#include "platform/terminal/never_destroyed.h"
#include "platform/terminal/thread_signals.h"

namespace terminal {
namespace {

constexpr int kInputFd = STDIN_FILENO;
using Clock = KeyAssembly::Clock;
using Waiting = KeyAssembly::Waiting;

enum class Reading : unsigned char { Streaming, OneKey, Nothing };

struct Input {
    std::mutex mutex;
    // Records arrived, the way of reading changed, an answer came, or input ended.
    std::condition_variable changed;
    bool started = false;
    bool ended = false;
    Reading reading = Reading::Streaming;
    // The next key was an Esc, taken since or not: the run is ending, and what is typed from
    // then on is for whoever reads the terminal after star.
    bool escAhead = false;
    bool pauseKeyTaken = false;  // the pause's key came while nobody waited for it
    InputQueue queue;
    KeyAssembly keys;
    Waiting waiting = Waiting::ForBytes;
    ReaderListener listener;
    int emptyReads = 0;  // reads in a row that found nothing after a wait said "readable"
};

Input& TheInput() { return NeverDestroyed<Input>(); }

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

// Reads one byte of what the terminal has, after a wait that reported `events` on it. The end
// of input, when it has come: 0 for a hang-up, else the error of the read. EIO is either a
// hang-up or a read from the background that no stop can wait out.
std::optional<int> ReadTerminal(Input& in, short events) {
    const std::span<unsigned char> room = in.keys.Room();
    if ((events & (POLLIN | POLLHUP | POLLERR)) && !room.empty()) {
        const ssize_t got = read(kInputFd, room.data(), 1);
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
    termios driver{};
    if (tcgetattr(kInputFd, &driver) == 0) {
        in.keys.SetDriverSettings(driver);
    }
}

// Tells of a key that the terminal's driver would have acted on; a flush drops what is here.
void TellDriverKey(Input& in, const keyboard_protocol::DriverAction& action) {
    if (action.flushInput) {
        in.keys.Drop();
    }
    if (in.listener.driverKey != nullptr) {
        in.listener.driverKey(action);
    }
}

bool OutputSuspended(const Input& in) {
    return in.listener.outputSuspended != nullptr && in.listener.outputSuspended();
}

KeyAssembly::AnswersBy AnswersDue(const Input& in) {
    return in.listener.answersDue != nullptr ? in.listener.answersDue() : std::nullopt;
}

// The key that answers the pause is taken, and nothing is read after it.
void PauseAnswered(Input& in) {
    in.reading = Reading::Nothing;
    in.pauseKeyTaken = true;
    in.keys.Drop();  // what is left followed an Esc within the hold: one key with it
    in.changed.notify_all();
}

// Queues the keys in what has been read, and takes the terminal's answers and the keys its
// driver would have acted on out of them, each in the order it came.
void Decode(Input& in) {
    std::size_t queued = in.queue.Size();  // keys queued since the last driver key
    for (;;) {
        const KeyAssembly::AnswersBy answersDue = AnswersDue(in);
        in.waiting = in.keys.Decode(in.queue, Clock::now(), answersDue);
        const KeyAssembly::Heard heard = in.keys.TakeHeard();
        if (heard.answer == KeyAssembly::Answer::ProtocolFlags && answersDue) {
            if (in.listener.protocolSpoken != nullptr) {
                in.listener.protocolSpoken();
            }
        } else if (heard.answer == KeyAssembly::Answer::DeviceAttributes && answersDue) {
            if (in.listener.answered != nullptr) {
                in.listener.answered();
            }
        }
        if (heard.action.Any()) {
            if (in.queue.Size() > queued && in.listener.keysQueued != nullptr) {
                in.listener.keysQueued();  // typed before it
            }
            TellDriverKey(in, heard.action);
            queued = in.queue.Size();
            if (in.reading == Reading::OneKey) {
                PauseAnswered(in);  // the pause's key, whatever the driver made of it
                return;
            }
        }
        if (heard.answer == KeyAssembly::Answer::None && !heard.action.Any()) {
            break;
        }
    }
    if (in.queue.Size() > queued && in.listener.keysQueued != nullptr) {
        in.listener.keysQueued();
    }
    if (in.reading == Reading::OneKey && in.queue.TakePauseAnswer()) {
        PauseAnswered(in);
    }
}

// Whether the reader reads nothing now. Once the next key queued is Esc the run ends within a
// tick: what is typed from then on is for whoever reads the terminal after star. But while
// star's own output is suspended the tick cannot end: the reader reads on for the key that
// lets it go, a byte at a time, so that nothing typed after that key is taken.
bool ReadsNothing(Input& in) {
    if (in.reading == Reading::Streaming && in.queue.NextKeyCode() == VK_ESCAPE) {
        in.escAhead = true;  // and stays so once the tick has taken it
    }
    if (in.reading == Reading::Streaming && in.escAhead && !OutputSuspended(in)) {
        in.reading = Reading::Nothing;
    }
    return in.reading == Reading::Nothing;
}

// How many bytes the terminal holds for reading now: each can be read without waiting.
std::size_t BytesWaiting() {
    int count = 0;
    return ioctl(kInputFd, FIONREAD, &count) == 0 && count > 0 ? static_cast<std::size_t>(count)
                                                               : 0;
}

// The rest of what the terminal holds now, a byte at a time, each decoded before the next is
// read: once the next key ends the run (an Esc) or has answered the pause, nothing after it is
// taken, however late the reader runs. A key cut short is never decided here, only after a
// wait: each byte joins what is held before it is decoded, as one read's bytes did. Each is
// noted as come when it is read, so that a long run of them leaves no hold run out behind it.
void ReadTheRest(Input& in) {
    for (std::size_t waiting = BytesWaiting(); waiting > 0 && !ReadsNothing(in); --waiting) {
        const std::span<unsigned char> room = in.keys.Room();
        if (room.empty() || read(kInputFd, room.data(), 1) != 1) {
            return;  // no room, or flushed meanwhile: the next wait tells
        }
        in.keys.Arrived(1, Clock::now());
        Decode(in);
    }
}

void EndInput(Input& in, std::unique_lock<std::mutex>& lock, int error) {
    in.ended = true;
    in.changed.notify_all();
    const auto ended = in.listener.ended;
    lock.unlock();
    if (ended != nullptr) {
        ended(error);
    }
}

// The reader's stack: ample for its frames, its handlers' stack the largest of them; but the
// sanitizers' own frames are larger, and they are given what any thread gets.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr std::size_t kReaderStackBytes = 0;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr std::size_t kReaderStackBytes = 0;
#else
constexpr std::size_t kReaderStackBytes = std::size_t{256} * 1024;
#endif
#else
constexpr std::size_t kReaderStackBytes = std::size_t{256} * 1024;
#endif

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

// While this lives, SIGTTIN reaches the reader: a read from the background stops the job, as
// any job's, and does not fail. Only then: a stop sent to star must never find the reader to
// take it, whose handler would hand it on to the program's thread later than it was sent.
class TtinLetIn {
public:
    TtinLetIn() {
        sigemptyset(&ttin_);
        sigaddset(&ttin_, SIGTTIN);
        pthread_sigmask(SIG_UNBLOCK, &ttin_, nullptr);
    }
    ~TtinLetIn() { pthread_sigmask(SIG_BLOCK, &ttin_, nullptr); }
    TtinLetIn(const TtinLetIn&) = delete;
    TtinLetIn& operator=(const TtinLetIn&) = delete;

private:
    sigset_t ttin_{};
};

void* ReadInBackground(void*) {
    NameThisThread(kReaderThreadName);
    AlternateSignalStack handlersStack;
    Input& in = TheInput();
    std::unique_lock lock(in.mutex);
    while (!in.ended) {
        const bool reading = !ReadsNothing(in);
        // A hang-up is reported whatever is asked: watched for even with no room for bytes.
        const short wanted = in.waiting == Waiting::ForRoom ? 0 : POLLIN;
        pollfd fds[2] = {{wakeReadFd, POLLIN, 0}, {reading ? kInputFd : -1, wanted, 0}};
        const bool forRoom = reading && in.waiting == Waiting::ForRoom && !kWaitReportsHangUps;
        const int limitMs = reading && in.waiting == Waiting::ForHold
                                ? MsUntil(in.keys.HoldEnds(AnswersDue(in)))
                            : forRoom ? kHangUpCheckMs
                                      : -1;
        lock.unlock();
        WaitFor(fds, 2, limitMs);
        DrainWakes();
        lock.lock();
        const std::size_t queued = in.queue.Size();
        if (TakeResize()) {
            in.queue.Push(WindowSizeRecord());
        }
        // What is held is decided as it stands once its time is up, before anything that
        // came after that time is read: such bytes are not one key with it.
        if (reading && in.waiting == Waiting::ForHold &&
            Clock::now() >= in.keys.HoldEnds(AnswersDue(in))) {
            Decode(in);
        }
        // Asked to read otherwise meanwhile, or an Esc next: what the terminal has now is for
        // whoever reads next.
        std::optional<int> ended;
        if (!ReadsNothing(in) && reading) {
            const TtinLetIn reads;
            ended = forRoom ? TerminalGone() : ReadTerminal(in, fds[1].revents);
            Decode(in);
            if (!ended && !forRoom && (fds[1].revents & POLLIN) != 0) {
                ReadTheRest(in);
            }
        }
        if (in.queue.Size() != queued) {
            in.changed.notify_all();
        }
        if (ended) {
            EndInput(in, lock, *ended);
            return nullptr;
        }
    }
    return nullptr;
}

bool OpenWakePipe() {
    int fds[2];
    // Non-blocking, and closed in an interpreter we start, which has no use for it.
#if defined(__APPLE__)
    if (pipe(fds) != 0) {
        return false;
    }
    for (int fd : fds) {
        fcntl(fd, F_SETFL, O_NONBLOCK);
        fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
#else
    if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) {
        return false;
    }
#endif
    wakeReadFd = fds[0];
    wakeWriteFd.store(fds[1]);
    return true;
}

bool StartThread() {
    if (wakeReadFd < 0 && !OpenWakePipe()) {
        return false;  // a reader that cannot be woken could not be paused
    }
    // Signals are for the program's own thread, whose handlers restore the terminal; but a
    // fault goes to the thread that made it, and while it reads, SIGTTIN (TtinLetIn).
    sigset_t mask;
    sigfillset(&mask);
    sigset_t before;
    for (int fault : kFaultSignals) {
        sigdelset(&mask, fault);
    }
    pthread_sigmask(SIG_SETMASK, &mask, &before);
    // The reader's frames are small, and it allocates nothing: a stack the size of the
    // program's own thread would only cost the start time.
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    if (kReaderStackBytes > 0) {
        pthread_attr_setstacksize(&attributes, kReaderStackBytes);
    }
    pthread_t reader;
    const bool started = pthread_create(&reader, &attributes, ReadInBackground, nullptr) == 0;
    pthread_attr_destroy(&attributes);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return started;
}

}  // namespace

bool StartReading(const ReaderListener& listener) {
    Input& in = TheInput();
    std::unique_lock lock(in.mutex);
    in.listener = listener;
    in.reading = Reading::Streaming;
    in.escAhead = false;
    if (in.started && !in.ended) {
        WakeReader();
        return true;
    }
    // A terminal in the place of one that went: the old reader ended with it.
    in.keys.Drop();
    ReadDriverSettings(in);
    in.waiting = Waiting::ForBytes;
    in.ended = false;
    in.started = true;
    // Started with the lock free, so that the new thread neither waits for it nor needs
    // waking: its first look finds all of the above.
    lock.unlock();
    if (!StartThread()) {
        lock.lock();
        in.ended = true;
        return false;
    }
    return true;
}

void StopReading() {
    Input& in = TheInput();
    const std::lock_guard lock(in.mutex);
    // The reader reads only with the lock held, and looks at this first.
    in.reading = Reading::Nothing;
    in.escAhead = false;
}

void ResumeReading() {
    Input& in = TheInput();
    const std::lock_guard lock(in.mutex);
    if (in.reading == Reading::Nothing && !in.escAhead) {
        ReadDriverSettings(in);
        in.reading = Reading::Streaming;
        WakeReader();
    }
}

KeyPress TakeKeyPress(bool (*interrupted)()) {
    Input& in = TheInput();
    std::unique_lock lock(in.mutex);
    if (in.ended) {
        return KeyPress::InputEnded;
    }
    // Asked again after an interruption: the key may have come meanwhile.
    if (in.reading != Reading::OneKey && !in.pauseKeyTaken) {
        ReadDriverSettings(in);
        in.reading = Reading::OneKey;
        in.escAhead = false;
        Decode(in);  // bytes read before now count as keys typed before now
        WakeReader();
    }
    // A handler cannot wake this: what interrupts is looked for now and then.
    constexpr auto kLookEvery = std::chrono::milliseconds(50);
    while (in.reading == Reading::OneKey && !in.ended) {
        if (interrupted != nullptr && interrupted()) {
            return KeyPress::Interrupted;
        }
        in.changed.wait_for(lock, kLookEvery);
    }
    if (in.reading == Reading::OneKey) {
        return KeyPress::InputEnded;
    }
    in.pauseKeyTaken = false;
    return KeyPress::Taken;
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
    if (take && count > 0 && in.queue.Size() == 0 && in.escAhead &&
        in.reading == Reading::Nothing) {
        // A program that waits for a key after the Esc gets one: the terminal is read again.
        in.reading = Reading::Streaming;
        in.escAhead = false;
        WakeReader();
    }
    if (take && count > 0) {
        in.changed.wait(lock, [&] { return in.queue.Size() > 0 || in.ended; });
    }
    const std::size_t copied = in.queue.Copy(records, count, take);
    if (take && copied > 0 && in.waiting == Waiting::ForRoom) {
        WakeReader();  // keys wait for the room just made
    }
    return copied;
}

void ReadForAnswers() {
    Input& in = TheInput();
    const std::lock_guard lock(in.mutex);
    if (AnswersDue(in) && in.reading == Reading::Nothing && !in.ended) {
        in.reading = Reading::Streaming;  // they come before anything typed after the question
        in.escAhead = false;
        WakeReader();
    }
}

}  // namespace terminal
