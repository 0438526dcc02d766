// The console calls over the terminal the program was started in, and the start-up that
// gives the program its console before main runs, as Windows does.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "platform/layer/console_api.h"
#include "platform/layer/console_records.h"
#include "platform/terminal/io/terminal_reader.h"
#include "platform/terminal/io/terminal_writer.h"
#include "platform/terminal/io/window_size.h"
#include "platform/terminal/session/terminal_owner.h"
#include "platform/terminal/session/terminal_signals.h"

namespace {

using console_records::kErrorHandle;
using console_records::kInputHandle;
using console_records::kOutputHandle;

// glibc and musl name the program in a variable of <errno.h> (musl with no macro of its own
// to tell it by); BSD and macOS offer getprogname().
const char* ProgramName() {
#if defined(__linux__)
    return program_invocation_short_name;
#else
    return getprogname();
#endif
}

// Why no key can come any more, after a read that ended with `error` (0: a hang-up). EIO is a
// hang-up too, or a read from the background that no stop can wait out.
std::string WhyInputEnded(int error) {
    const pid_t foreground = tcgetpgrp(STDIN_FILENO);  // fails once the terminal has hung up
    if (error == EIO && foreground >= 0 && foreground != getpgrp()) {
        return "cannot read the terminal from the background";
    }
    if (error == 0 || error == EIO) {
        return "the terminal has closed";
    }
    // NOLINTNEXTLINE(concurrency-mt-unsafe): called once, as the process ends
    return std::string("cannot read the terminal: ") + std::strerror(error);
}

// The reader found that no key, Esc included, can come any more. End the run, as Windows
// ends a program whose console is closed: on the program's thread, which is mid-tick, so
// that nothing of its exit runs.
void OnInputEnded(int error) {
    static const std::string message =
        std::string(ProgramName()) + ": " + WhyInputEnded(error) + "\n";
    terminal::EndRun(message.c_str());
}

// Before any thread of ours runs.
[[noreturn]] void Refuse(const char* why) {
    static_cast<void>(std::fprintf(stderr, "%s: %s\n", ProgramName(), why));  // all it can do
    std::exit(2);  // NOLINT(concurrency-mt-unsafe): the reader's thread is not running
}

// Whether `fd` is open for `access` (O_RDONLY or O_WRONLY), alone or with the other.
bool OpenFor(int fd, int access) {
    const int flags = fcntl(fd, F_GETFL);
    return flags >= 0 && ((flags & O_ACCMODE) == access || (flags & O_ACCMODE) == O_RDWR);
}

bool AttachConsole() {
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO) ||
        !terminal::SaveUserSettings(STDIN_FILENO, STDOUT_FILENO)) {
        Refuse("standard input and standard output must be a terminal");
    }
    if (!OpenFor(STDIN_FILENO, O_RDONLY)) {
        Refuse("standard input must be a terminal open for reading");
    }
    if (!OpenFor(STDOUT_FILENO, O_WRONLY)) {
        Refuse("standard output must be a terminal open for writing");
    }
    // Only the controlling terminal's driver sends star Ctrl+C, Ctrl+\ and Ctrl+Z, and stops it
    // from the background: on any other terminal star would share the keys with its shell.
    // Asked of the session, as tcgetpgrp answers only for the caller's controlling terminal
    // (ENOTTY otherwise); not tcgetsid, whose call qemu's user mode does not pass on.
    if (tcgetpgrp(STDIN_FILENO) < 0) {
        Refuse(
            "standard input is not the controlling terminal of star's session: run star from "
            "that terminal's own shell");
    }
    // Every terminal in use places the cursor with the same sequence; one that says it is
    // dumb would show the sequences as text.
    // NOLINTNEXTLINE(concurrency-mt-unsafe): nothing in star changes its environment
    if (const char* term = std::getenv("TERM"); term != nullptr && std::strcmp(term, "dumb") == 0) {
        Refuse("the terminal cannot place the cursor (TERM=dumb), and star draws by placing it");
    }
    // At exit the reader stops, so that keys typed from then on stay for the shell; then the
    // terminal is given back.
    if (std::atexit(terminal::GiveBackForGood) != 0 || std::atexit(terminal::StopReading) != 0) {
        Refuse("cannot arrange to put the terminal back at exit");
    }
    terminal::HandleSignals();
    terminal::TakeForStar();  // nothing asked yet: without the protocol
    terminal::AttachStandardOutput(terminal::AwaitOutput);
    terminal::ReaderListener listener;
    listener.ended = OnInputEnded;
    listener.answersDue = terminal::AnswersDue;
    listener.protocolSpoken = terminal::NoteProtocolSpoken;
    listener.answered = terminal::NoteAnswersDone;
    listener.driverKey = terminal::ActAsTheDriver;
    listener.keysQueued = terminal::NoteKeysQueued;
    listener.outputSuspended = terminal::OutputSuspended;
    if (!terminal::StartReading(listener)) {
        terminal::GiveBackForGood();
        Refuse("cannot start reading the terminal");
    }
    if (terminal::KeysComeFromTheOutputsTerminal()) {
        terminal::AskAboutTheKeyboard();
    }
    return true;
}

// std::cout is taken over next, so the streams must exist first: where the C++ library is
// linked into the program (a Mach-O binary runs its initialisers in file order), its own
// initialiser would otherwise build them afterwards and undo the takeover.
const std::ios_base::Init streams;

// Linking this file takes the terminal over before main, in this order: the checks that may
// refuse, the exit hooks, the signal handlers, key mode, standard output, the reader's thread,
// and last the question about the keyboard, whose answers that thread reads: so that no
// signal or exit finds key mode without its way back, and the thread starts with the handlers
// in place. The thread and the question come before the first star: started after it, in the
// program's first look at its keys, they made the first star reach the terminal later, not
// sooner (by 0.7 to 1.8 ms in start-up runs).
[[maybe_unused]] const bool attached = AttachConsole();

// Every console call needs the terminal as the program has it: taken back after a stop, from
// an interpreter or the pause, and with the keyboard protocol on once the terminal has said
// that it speaks it. The owner only notes that; the flag is pushed here, on the program's
// thread, which makes every change of the terminal but the handlers'.
void TakeTerminalBack() {
    terminal::TakeBackAfterContinue();
    const bool lent = terminal::CurrentOwner() != terminal::Owner::Star;
    terminal::TakeForStar();
    if (lent) {
        terminal::ResumeReading();
    }
}

}  // namespace

HANDLE GetStdHandle(DWORD nStdHandle) {
    switch (nStdHandle) {
        case STD_INPUT_HANDLE:
            return kInputHandle;
        case STD_OUTPUT_HANDLE:
            return kOutputHandle;
        case STD_ERROR_HANDLE:
            return kErrorHandle;
        default:
            return INVALID_HANDLE_VALUE;
    }
}

BOOL SetConsoleCursorPosition(HANDLE hConsoleOutput, COORD dwCursorPosition) {
    if (hConsoleOutput != kOutputHandle && hConsoleOutput != kErrorHandle) {
        return FALSE;
    }
    TakeTerminalBack();
    // A window whose size the terminal does not tell refuses only negative cells.
    const COORD size = terminal::ScreenSize();
    const bool inside = dwCursorPosition.X >= 0 && dwCursorPosition.Y >= 0 &&
                        (size.X == 0 || dwCursorPosition.X < size.X) &&
                        (size.Y == 0 || dwCursorPosition.Y < size.Y);
    return inside && terminal::MoveCursor(dwCursorPosition) ? TRUE : FALSE;
}

BOOL GetNumberOfConsoleInputEvents(HANDLE hConsoleInput, LPDWORD lpcNumberOfEvents) {
    if (hConsoleInput != kInputHandle) {
        return FALSE;
    }
    TakeTerminalBack();
    *lpcNumberOfEvents = static_cast<DWORD>(terminal::PendingInput());
    return TRUE;
}

BOOL PeekConsoleInputA(HANDLE hConsoleInput, PINPUT_RECORD lpBuffer, DWORD nLength,
                       LPDWORD lpNumberOfEventsRead) {
    *lpNumberOfEventsRead = 0;
    if (hConsoleInput != kInputHandle) {
        return FALSE;
    }
    TakeTerminalBack();
    *lpNumberOfEventsRead = static_cast<DWORD>(terminal::CopyInput(lpBuffer, nLength, false));
    return TRUE;
}

BOOL ReadConsoleInputA(HANDLE hConsoleInput, PINPUT_RECORD lpBuffer, DWORD nLength,
                       LPDWORD lpNumberOfEventsRead) {
    *lpNumberOfEventsRead = 0;
    if (hConsoleInput != kInputHandle || nLength == 0) {
        return FALSE;
    }
    TakeTerminalBack();
    *lpNumberOfEventsRead = static_cast<DWORD>(terminal::CopyInput(lpBuffer, nLength, true));
    return *lpNumberOfEventsRead > 0 ? TRUE : FALSE;
}
