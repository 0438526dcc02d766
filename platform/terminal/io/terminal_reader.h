// The console's input over a terminal: a reader thread takes the terminal's bytes as they
// arrive, as the Windows console queues each key press the moment it happens, and decodes them
// into key records. Timing is known that way: bytes that arrive together are one key, and an
// Esc that nothing follows within the hold is an Esc, whatever comes later.
//
// The reader is the terminal's only reader, and it never writes to it. It reads a byte at a
// time, each decoded before the next is read, so that it never takes a byte past a key after
// which the rest is not its own; and it reads in one of three ways: streaming, every key as it
// comes; one key, for the pause, and nothing after it; or nothing, while the terminal is
// someone else's, or once the next key queued is an Esc and the run is about to end, so that
// what is typed from then on stays in the terminal for whoever reads next.
#pragma once

#include <cstddef>

#include "platform/layer/console_api.h"
#include "platform/terminal/keys/input_queue.h"
#include "platform/terminal/keys/key_assembly.h"
#include "platform/terminal/keys/keyboard_protocol.h"

namespace terminal {

inline constexpr std::size_t kInputQueueCapacity = InputQueue::kCapacity;

// The reader's thread goes by this name.
inline constexpr char kReaderThreadName[] = "star-input";

// What the reader tells, each on the reader's thread with the reader's lock held: none may call
// back into the reader.
struct ReaderListener {
    // The terminal can deliver no more input: 0 when it hung up, otherwise the error of the
    // read that failed. The reader has ended then; its lock is free for this one.
    void (*ended)(int error) = nullptr;
    // Until when the terminal's answers to star's question about its keyboard are waited for,
    // while its last answer has not come; none where no answer is due. Until then, the start
    // of an answer is waited for, and what the terminal answers is taken out of its keys.
    KeyAssembly::AnswersBy (*answersDue)() = nullptr;
    // The terminal answered that it speaks the keyboard protocol.
    void (*protocolSpoken)() = nullptr;
    // The terminal's last answer has come.
    void (*answered)() = nullptr;
    // A key that the terminal's driver would have acted on.
    void (*driverKey)(const keyboard_protocol::DriverAction& action) = nullptr;
    // Keys were queued, typed after the last driver key told: some drivers let suspended
    // output go on any key (IXANY).
    void (*keysQueued)() = nullptr;
    // Whether star's own output is suspended now.
    bool (*outputSuspended)() = nullptr;
};

// Starts streaming standard input in the background; false when no thread can be had for it.
bool StartReading(const ReaderListener& listener);

// When this returns, nothing of ours reads the terminal until ResumeReading or TakeKeyPress.
// Keys not yet read stay in the terminal, for whoever reads it meanwhile.
void StopReading();
// Streams again after StopReading.
void ResumeReading();

// For the pause: takes one key press, the first queued if there is one, and otherwise has the
// reader read the terminal for it, taking no byte beyond that key; then reads nothing more.
// A key that the terminal's driver would have acted on is told, and answers too. Returns
// early, with the key not yet taken, once `interrupted` says so: it is asked now and then.
enum class KeyPress : unsigned char { Taken, Interrupted, InputEnded };
KeyPress TakeKeyPress(bool (*interrupted)());

// Wakes the reader to look at the window size. Safe in a signal handler.
void WakeReader();

// The number of queued records.
std::size_t PendingInput();

// Copies up to `count` of the oldest records; with `take`, removes them. With `take` it waits
// while the queue is empty; 0 then means the terminal can no longer deliver input.
std::size_t CopyInput(INPUT_RECORD* records, std::size_t count, bool take);

// Before the terminal is lent to an interpreter, which would read them: reads on for the
// answers still due, even after an Esc.
void ReadForAnswers();

}  // namespace terminal
