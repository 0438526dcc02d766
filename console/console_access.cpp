#include "console/console_access.h"

#include <memory>
#include <new>

namespace {

// A key press the program can act on. A key-down carrying code 0 (a character with no key of
// its own) is passed over: reporting it would read as "no key", and keep every key queued
// after it, Esc included, out of reach for good.
bool IsKeyPressWithCode(const INPUT_RECORD& record) {
    return record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown == 1 &&
           record.Event.KeyEvent.wVirtualKeyCode != 0;
}

}  // namespace

void PlaceCursor(std::int32_t column, std::int32_t row) {
    const COORD cell{static_cast<SHORT>(column), static_cast<SHORT>(row)};
    SetConsoleCursorPosition(GetStdHandle(STD_OUTPUT_HANDLE), cell);
}

WORD PeekKeyDown() {
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD count = 0;  // stays 0, an empty queue, if the console cannot be asked
    GetNumberOfConsoleInputEvents(input, &count);

    // Peeked even when the count is 0: a console may start reading its terminal only once
    // its input is peeked or read, and until then counts nothing (Wine's on a Unix terminal).
    std::unique_ptr<INPUT_RECORD[]> snapshot(new (std::nothrow) INPUT_RECORD[count]);
    if (!snapshot) {
        return 0;  // as if nothing were pending; the queue is untouched
    }
    DWORD copied = 0;
    PeekConsoleInputA(input, snapshot.get(), count, &copied);
    for (DWORD i = 0; i < copied && i < count; ++i) {
        if (IsKeyPressWithCode(snapshot[i])) {
            return snapshot[i].Event.KeyEvent.wVirtualKeyCode;
        }
    }
    return 0;
}

WORD ReadKeyDown() {
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    for (;;) {
        INPUT_RECORD record{};
        DWORD read = 0;
        // A console that cannot be read would otherwise be asked again for ever.
        if (!ReadConsoleInputA(input, &record, 1, &read) || read != 1) {
            return 0;
        }
        if (IsKeyPressWithCode(record)) {
            return record.Event.KeyEvent.wVirtualKeyCode;
        }
    }
}
