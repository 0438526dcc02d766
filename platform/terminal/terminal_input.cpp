#include "platform/terminal/terminal_input.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <span>

#include "platform/terminal/key_decoder.h"
#include "platform/terminal/terminal_screen.h"

namespace terminal {
namespace {

constexpr int kInputFd = STDIN_FILENO;

// Undecoded bytes: read from the terminal, not yet whole keys or not yet room for them.
std::array<unsigned char, 256> bytes;
std::size_t byteCount = 0;

// The records, oldest at `head`.
std::array<INPUT_RECORD, kInputQueueCapacity> queue;
std::size_t head = 0;
std::size_t recordCount = 0;

std::size_t Room() { return queue.size() - recordCount; }

void Push(const INPUT_RECORD& record) {
    queue[(head + recordCount) % queue.size()] = record;
    ++recordCount;
}

INPUT_RECORD& At(std::size_t index) { return queue[(head + index) % queue.size()]; }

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

void QueueResize() {
    if (Room() == 0 || !TakeResize()) {
        return;
    }
    INPUT_RECORD record{};
    record.EventType = WINDOW_BUFFER_SIZE_EVENT;
    record.Event.WindowBufferSizeEvent.dwSize = ScreenSize();
    Push(record);
}

// Reads what the terminal has ready, as far as there is room. False when the terminal can
// no longer be read (hung up, or this process group was left in the background).
bool ReadReady() {
    if (byteCount == bytes.size()) {
        return true;
    }
    ssize_t got;
    do {
        got = read(kInputFd, bytes.data() + byteCount, bytes.size() - byteCount);
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        return errno == EAGAIN;
    }
    byteCount += static_cast<std::size_t>(got);
    return true;
}

// Turns whole keys at the front of the bytes into a key-down and a key-up record each, while
// the queue has room. With `final`, a key cut short is decided as it stands.
void Decode(bool final) {
    std::size_t used = 0;
    while (used < byteCount && Room() >= 2) {
        static DecoderState state;  // where the decoder stands between keys
        const Decoded decoded =
            DecodeKey(std::span(bytes.data() + used, byteCount - used), !final, state);
        state = decoded.state;
        if (decoded.consumed == 0) {
            break;
        }
        used += decoded.consumed;
        if (decoded.key) {
            Push(KeyRecord(*decoded.key, true));
            Push(KeyRecord(*decoded.key, false));
        }
    }
    std::memmove(bytes.data(), bytes.data() + used, byteCount - used);
    byteCount -= used;
}

// Bytes left over while the queue has room can only be a key cut short.
bool HoldsCutKey() { return byteCount > 0 && Room() >= 2; }

enum class Ready { Input, Nothing, HungUp };

Ready WaitReadable(int timeoutMs) {
    pollfd input{kInputFd, POLLIN, 0};
    if (poll(&input, 1, timeoutMs) <= 0) {
        return Ready::Nothing;
    }
    // A hung-up terminal also reports input: the end of it.
    return (input.revents & (POLLHUP | POLLERR | POLLNVAL)) ? Ready::HungUp : Ready::Input;
}

// False when the terminal can no longer be read.
bool Fill() {
    QueueResize();
    if (!ReadReady()) {
        return false;
    }
    Decode(false);
    if (!HoldsCutKey()) {
        return true;
    }
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(kSplitKeyHoldMs);
    while (HoldsCutKey()) {
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0 || WaitReadable(static_cast<int>(left)) != Ready::Input || !ReadReady()) {
            break;
        }
        Decode(false);
    }
    Decode(true);
    return true;
}

}  // namespace

std::size_t FillInputQueue() {
    Fill();
    return recordCount;
}

std::size_t CopyInput(INPUT_RECORD* records, std::size_t count, bool take) {
    if (recordCount < count) {
        Fill();
    }
    while (take && count > 0 && recordCount == 0) {
        // Woken by input, and by a resize, which queues a record. From a terminal that has
        // hung up, or can no longer be read, nothing more will come.
        const Ready ready = WaitReadable(-1);
        if (!Fill() || (ready == Ready::HungUp && recordCount == 0)) {
            return 0;
        }
    }
    const std::size_t copied = std::min(count, recordCount);
    for (std::size_t i = 0; i < copied; ++i) {
        records[i] = At(i);
    }
    if (take) {
        head = (head + copied) % queue.size();
        recordCount -= copied;
    }
    return copied;
}

}  // namespace terminal
