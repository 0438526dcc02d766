#include "platform/terminal/terminal_input.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <span>
#include <system_error>
#include <thread>

#include "platform/terminal/key_decoder.h"
#include "platform/terminal/terminal_screen.h"
#include "platform/terminal/terminal_wait.h"

namespace terminal {
namespace {

constexpr int kInputFd = STDIN_FILENO;
using Clock = std::chrono::steady_clock;
constexpr auto kHold = std::chrono::milliseconds(kSplitKeyHoldMs);

struct Input {
    std::mutex mutex;
    // Records arrived, the reader stopped, or the terminal went.
    std::condition_variable changed;
    InputQueue queue;

    // Bytes read and not yet decoded: a key cut short, or keys waiting for room in the queue.
    std::array<unsigned char, 256> bytes{};
    std::size_t byteCount = 0;
    DecoderState decoder{};
    Clock::time_point lastArrival{};
    bool holding = false;     // a key cut short, or a sequence being passed over, awaits the rest
    bool backlogged = false;  // the queue is full of keys still to be reported
    bool gone = false;        // the terminal can no longer deliver input

    bool readerStarted = false;
    bool readerHere = false;  // false in a child process, where the reader's thread is not
    bool reading = false;     // the reader should read
    bool stopped = true;      // the reader does not read: it has seen `reading` go false
    void (*onGone)() = nullptr;
};

// Never destroyed: the reader's thread may still run while the process exits.
Input& TheInput() {
    static Input* const input = new Input;
    return *input;
}

// Written to wake the reader from its wait; the signal handler for resizes uses it too.
std::atomic<int> wakeWriteFd{-1};
int wakeReadFd = -1;

INPUT_RECORD KeyRecord(const DecodedKey& key, bool down) {
    INPUT_RECORD record{};
    record.EventType = KEY_EVENT;
    record.Event.KeyEvent.bKeyDown = down ? TRUE : FALSE;
    record.Event.KeyEvent.wRepeatCount = 1;
    record.Event.KeyEvent.wVirtualKeyCode = key.virtualKeyCode;
    record.Event.KeyEvent.uChar.AsciiChar = key.character;
    record.Event.KeyEvent.dwControlKeyState = key.controlKeyState;
    return record;
}

INPUT_RECORD WindowSizeRecord() {
    INPUT_RECORD record{};
    record.EventType = WINDOW_BUFFER_SIZE_EVENT;
    record.Event.WindowBufferSizeEvent.dwSize = WindowSize();
    return record;
}

// Turns whole keys at the front of the bytes into a key press and a release each, as far as
// the queue takes them. With `final`, the hold has run out: a key cut short is decided as it
// stands, and a sequence broken off is over.
void Decode(Input& in, bool final) {
    std::size_t used = 0;
    in.holding = false;
    in.backlogged = false;
    while (used < in.byteCount) {
        const Decoded decoded =
            DecodeKey(std::span(in.bytes.data() + used, in.byteCount - used), !final, in.decoder);
        if (decoded.consumed == 0) {
            in.holding = true;
            break;
        }
        if (decoded.key && !in.queue.Push(KeyRecord(*decoded.key, true))) {
            in.backlogged = true;
            break;
        }
        if (decoded.key) {
            in.queue.Push(KeyRecord(*decoded.key, false));
        }
        used += decoded.consumed;
        in.decoder = decoded.state;
    }
    std::memmove(in.bytes.data(), in.bytes.data() + used, in.byteCount - used);
    in.byteCount -= used;
    if (final && in.byteCount == 0) {
        in.decoder = {};
    }
    in.holding = in.holding || in.decoder != DecoderState{};
}

bool WantsInput(const Input& in) { return !in.backlogged && in.byteCount < in.bytes.size(); }

// How long the wait for the terminal may last: until the hold runs out, if one is on.
int WaitLimitMs(const Input& in, int limitMs) {
    if (!in.holding) {
        return limitMs;
    }
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(in.lastArrival + kHold - Clock::now());
    const int leftMs = static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
    return limitMs < 0 ? leftMs : std::min(leftMs, limitMs);
}

bool InForeground() {
    const pid_t foreground = tcgetpgrp(kInputFd);
    return foreground < 0 || foreground == getpgrp();
}

enum class Taken { Input, Gone, InBackground };

// After a wait that reported `events` on the terminal: reads what it has, queues a resize,
// and decodes.
Taken Take(Input& in, short events) {
    Taken taken = Taken::Input;
    if (WantsInput(in) && events != 0) {
        const ssize_t got =
            read(kInputFd, in.bytes.data() + in.byteCount, in.bytes.size() - in.byteCount);
        if (got > 0) {
            in.byteCount += static_cast<std::size_t>(got);
            in.lastArrival = Clock::now();
        } else if (got < 0 && errno == EIO && !InForeground()) {
            taken = Taken::InBackground;
        } else if ((events & (POLLHUP | POLLERR | POLLNVAL)) || (got < 0 && errno == EIO)) {
            return Taken::Gone;
        }
    }
    if (TakeResize()) {
        in.queue.Push(WindowSizeRecord());
    }
    Decode(in, in.holding && Clock::now() >= in.lastArrival + kHold);
    return taken;
}

// Stops the way a job that reads its terminal from the background stops. Where the stop is
// refused (an orphaned job), it waits a little rather than spin.
void StopInBackground() {
    kill(getpid(), SIGTTIN);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

void DrainWakes() {
    char drained[64];
    while (read(wakeReadFd, drained, sizeof drained) > 0) {
    }
}

void ReadInBackground() {
    Input& in = TheInput();
    std::unique_lock lock(in.mutex);
    for (;;) {
        const bool wasStopped = in.stopped;
        in.stopped = !in.reading;
        if (in.stopped && !wasStopped) {
            in.changed.notify_all();
        }
        pollfd fds[2] = {{wakeReadFd, POLLIN, 0}, {-1, POLLIN, 0}};
        if (in.reading && WantsInput(in)) {
            fds[1].fd = kInputFd;
        }
        const int limitMs = in.reading ? WaitLimitMs(in, -1) : -1;
        lock.unlock();
        WaitFor(fds, 2, limitMs);
        DrainWakes();
        lock.lock();
        if (!in.reading) {
            continue;  // stopped meanwhile: what the terminal has now is for whoever reads next
        }
        const std::size_t queued = in.queue.Size();
        const Taken taken = Take(in, fds[1].revents);
        if (in.queue.Size() != queued) {
            in.changed.notify_all();
        }
        if (taken == Taken::InBackground) {
            lock.unlock();
            StopInBackground();
            lock.lock();
        } else if (taken == Taken::Gone) {
            in.gone = true;
            in.changed.notify_all();
            void (*const onGone)() = in.onGone;
            lock.unlock();
            if (onGone) {
                onGone();
            }
            return;
        }
    }
}

// Without a reader in this process: waits up to `limitMs` for the terminal and takes what it
// has. False once the terminal can no longer deliver input.
bool ReadHere(Input& in, int limitMs) {
    pollfd fd{WantsInput(in) ? kInputFd : -1, POLLIN, 0};
    if (WaitFor(&fd, 1, WaitLimitMs(in, limitMs)) < 0 && errno != EINTR) {
        return false;
    }
    switch (Take(in, fd.revents)) {
        case Taken::Input:
            break;
        case Taken::InBackground:
            StopInBackground();
            break;
        case Taken::Gone:
            in.gone = true;
            break;
    }
    return !in.gone;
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

void StartThread(Input& in) {
    in.readerStarted = true;
    if (wakeReadFd < 0) {
        if (!OpenWakePipe()) {
            return;  // a reader that cannot be woken could not be paused: read here instead
        }
        pthread_atfork(nullptr, nullptr, [] { TheInput().readerHere = false; });
    }
    // Signals are for the program's own thread, whose handlers restore the terminal.
    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    try {
        std::thread(ReadInBackground).detach();
        in.readerHere = true;
    } catch (const std::system_error&) {
        // No thread to be had: the calls read the terminal themselves, as in a child.
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

}  // namespace

void StartReading(void (*onGone)()) {
    Input& in = TheInput();
    const std::lock_guard lock(in.mutex);
    in.onGone = onGone;
    in.reading = true;
    if (!in.readerStarted || in.gone) {
        // A terminal in the place of one that went: the old reader ended with it.
        in.gone = false;
        in.byteCount = 0;
        in.decoder = {};
        in.holding = in.backlogged = false;
        StartThread(in);
    }
    WakeReader();
}

void ResumeReading() {
    Input& in = TheInput();
    const std::lock_guard lock(in.mutex);
    in.reading = true;
    WakeReader();
}

void PauseReading() {
    Input& in = TheInput();
    std::unique_lock lock(in.mutex);
    if (!in.readerHere) {
        return;
    }
    in.reading = false;
    WakeReader();
    in.changed.wait(lock, [&] { return in.stopped || in.gone; });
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
    if (!in.readerHere && !in.gone) {
        ReadHere(in, 0);
    }
    return in.queue.Size();
}

std::size_t CopyInput(INPUT_RECORD* records, std::size_t count, bool take) {
    Input& in = TheInput();
    std::unique_lock lock(in.mutex);
    while (take && count > 0 && in.queue.Size() == 0 && !in.gone) {
        if (in.readerHere) {
            in.changed.wait(lock);
        } else {
            ReadHere(in, -1);
        }
    }
    const bool roomWanted = in.backlogged;
    const std::size_t copied = in.queue.Copy(records, count, take);
    if (take && copied > 0 && roomWanted) {
        WakeReader();
    }
    return copied;
}

}  // namespace terminal
