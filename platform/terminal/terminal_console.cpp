// The console calls over the terminal the program was started in, and the start-up that
// gives the program its console before main runs, as Windows does.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "platform/layer/console_api.h"
#include "platform/terminal/terminal_input.h"
#include "platform/terminal/terminal_output.h"
#include "platform/terminal/terminal_screen.h"
#include "platform/terminal/terminal_settings.h"

namespace {

HANDLE const kInputHandle = reinterpret_cast<HANDLE>(std::intptr_t{0x10});
HANDLE const kOutputHandle = reinterpret_cast<HANDLE>(std::intptr_t{0x14});
HANDLE const kErrorHandle = reinterpret_cast<HANDLE>(std::intptr_t{0x18});

// glibc names the program in a variable of <errno.h>; BSD and macOS offer getprogname().
const char* ProgramName() {
#if defined(__GLIBC__)
    return program_invocation_short_name;
#else
    return getprogname();
#endif
}

// The reader saw the terminal go: no key, Esc included, can come any more. End the run, as
// Windows ends a program whose console is closed.
void OnTerminalGone() {
    const std::string message = std::string(ProgramName()) + ": the terminal has closed\n";
    // One try: standard error may be that terminal too, or one that holds its output back.
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, message.data(), message.size());
    terminal::LeaveKeyMode();
    _exit(1);  // the program's thread is mid-tick: run nothing of its exit
}

bool AttachConsole() {
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO) || !terminal::SaveSettings(STDIN_FILENO)) {
        std::fprintf(stderr, "%s: standard input and standard output must be a terminal\n",
                     ProgramName());
        std::exit(2);
    }
    terminal::HandleSignals();
    std::atexit(terminal::LeaveKeyMode);
    terminal::EnterKeyMode();
    terminal::AttachStandardOutput();
    terminal::StartReading(OnTerminalGone);
    // Registered last, so it runs first: keys typed from now on stay for the shell.
    std::atexit(terminal::PauseReading);
    return true;
}

[[maybe_unused]] const bool attached = AttachConsole();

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
    *lpcNumberOfEvents = static_cast<DWORD>(terminal::PendingInput());
    return TRUE;
}

BOOL PeekConsoleInputA(HANDLE hConsoleInput, PINPUT_RECORD lpBuffer, DWORD nLength,
                       LPDWORD lpNumberOfEventsRead) {
    *lpNumberOfEventsRead = 0;
    if (hConsoleInput != kInputHandle) {
        return FALSE;
    }
    *lpNumberOfEventsRead = static_cast<DWORD>(terminal::CopyInput(lpBuffer, nLength, false));
    return TRUE;
}

BOOL ReadConsoleInputA(HANDLE hConsoleInput, PINPUT_RECORD lpBuffer, DWORD nLength,
                       LPDWORD lpNumberOfEventsRead) {
    *lpNumberOfEventsRead = 0;
    if (hConsoleInput != kInputHandle || nLength == 0) {
        return FALSE;
    }
    *lpNumberOfEventsRead = static_cast<DWORD>(terminal::CopyInput(lpBuffer, nLength, true));
    return *lpNumberOfEventsRead > 0 ? TRUE : FALSE;
}
