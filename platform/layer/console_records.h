// What every backend of the layer shares of the console's values: the standard handles, as
// the Windows console numbers them, and a key event record as the console makes one.
#pragma once

#include <cstdint>

#include "platform/layer/console_api.h"

namespace console_records {

// The console's handles are numbers, never pointers to anything.
// NOLINTBEGIN(performance-no-int-to-ptr)
inline HANDLE const kInputHandle = reinterpret_cast<HANDLE>(std::intptr_t{0x10});
inline HANDLE const kOutputHandle = reinterpret_cast<HANDLE>(std::intptr_t{0x14});
inline HANDLE const kErrorHandle = reinterpret_cast<HANDLE>(std::intptr_t{0x18});
// NOLINTEND(performance-no-int-to-ptr)

// A press (`down`) or a release of one key, repeated once.
inline INPUT_RECORD KeyRecord(bool down, WORD virtualKeyCode, CHAR character,
                              DWORD controlKeyState = 0) {
    INPUT_RECORD record{};
    record.EventType = KEY_EVENT;
    record.Event.KeyEvent.bKeyDown = down ? TRUE : FALSE;
    record.Event.KeyEvent.wRepeatCount = 1;
    record.Event.KeyEvent.wVirtualKeyCode = virtualKeyCode;
    record.Event.KeyEvent.uChar.AsciiChar = character;
    record.Event.KeyEvent.dwControlKeyState = controlKeyState;
    return record;
}

}  // namespace console_records
