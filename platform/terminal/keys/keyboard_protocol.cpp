#include "platform/terminal/keys/keyboard_protocol.h"

#include <signal.h>
#include <unistd.h>

#include <optional>

#include "platform/terminal/keys/ctrl_encoding.h"

namespace keyboard_protocol {
namespace {

// Whether the settings give `character` the meaning in `index`; a disabled one means nothing.
bool Means(const termios& settings, int index, unsigned char character) {
    const cc_t value = settings.c_cc[index];
    return value != _POSIX_VDISABLE && value == character;
}

}  // namespace

DriverAction DriverActionFor(const DecodedKey& key, const termios& settings) {
    // A key that came as a control character reached us past the driver: not ours to act on.
    const bool printable = key.character >= 0x20 && key.character < 0x7F;
    if (!(key.controlKeyState & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED)) || !printable) {
        return {};
    }
    const std::optional<unsigned char> control = ctrl_encoding::ControlCharacterFor(key.character);
    if (!control) {
        return {};
    }
    DriverAction action;
    if (settings.c_lflag & ISIG) {
        if (Means(settings, VINTR, *control)) {
            action.signal = SIGINT;
        } else if (Means(settings, VQUIT, *control)) {
            action.signal = SIGQUIT;
        } else if (Means(settings, VSUSP, *control)) {
            action.signal = SIGTSTP;
        }
    }
    const bool flowControl = (settings.c_iflag & IXON) != 0;
    if (action.signal != 0) {
        action.flushInput = !(settings.c_lflag & NOFLSH);
        action.releaseOutput = flowControl;  // the driver lets stopped output go on a signal
        return action;
    }
    if (flowControl && Means(settings, VSTOP, *control)) {
        action.suspendOutput = true;
    } else if (flowControl && Means(settings, VSTART, *control)) {
        action.releaseOutput = true;
    }
    return action;
}

}  // namespace keyboard_protocol
