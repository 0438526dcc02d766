#include "platform/terminal/keys/keyboard_protocol.h"

#include <signal.h>
#include <unistd.h>

#include <optional>

namespace keyboard_protocol {
namespace {

constexpr unsigned char kEsc = 0x1B;

bool ParameterByte(unsigned char byte) { return (byte >= '0' && byte <= '9') || byte == ';'; }

// The control character that Ctrl and `character` send in the terminals' legacy encoding:
// Ctrl clears the top bits of @, the letters and [ \ ] ^ _, and a few keys of a US keyboard
// stand in for those that need Shift there.
std::optional<unsigned char> WithCtrl(char character) {
    const auto c = static_cast<unsigned char>(character);
    if ((c >= '@' && c <= '_') || (c >= 'a' && c <= 'z')) {
        return static_cast<unsigned char>(c & 0x1F);
    }
    switch (c) {
        case ' ':
        case '2':
            return 0x00;
        case '3':
            return 0x1B;
        case '4':
            return 0x1C;
        case '5':
            return 0x1D;
        case '6':
        case '~':
            return 0x1E;
        case '7':
        case '/':
            return 0x1F;
        case '8':
        case '?':
            return 0x7F;
        default:
            return std::nullopt;
    }
}

// Whether the settings give `character` the meaning in `index`; a disabled one means nothing.
bool Means(const termios& settings, int index, unsigned char character) {
    const cc_t value = settings.c_cc[index];
    return value != _POSIX_VDISABLE && value == character;
}

}  // namespace

AnswerMatch MatchAnswer(std::span<const unsigned char> bytes, bool moreMayFollow) {
    constexpr AnswerMatch kNone{AnswerMatch::Kind::None, 0};
    if (bytes.size() < 3 || bytes[0] != kEsc || bytes[1] != '[' || bytes[2] != '?') {
        return kNone;
    }
    std::size_t i = 3;
    while (i < bytes.size() && i < kMaxAnswerLength && ParameterByte(bytes[i])) {
        ++i;
    }
    if (i == kMaxAnswerLength) {
        return kNone;
    }
    if (i == bytes.size()) {
        return moreMayFollow ? AnswerMatch{AnswerMatch::Kind::Partial, 0} : kNone;
    }
    const bool digits = i > 3;
    if (bytes[i] == 'u' && digits) {
        for (std::size_t j = 3; j < i; ++j) {
            if (bytes[j] == ';') {
                return kNone;  // the flags are one number
            }
        }
        return {AnswerMatch::Kind::Flags, i + 1};
    }
    if (bytes[i] == 'c' && digits) {
        return {AnswerMatch::Kind::Attributes, i + 1};
    }
    return kNone;
}

DriverAction DriverActionFor(const DecodedKey& key, const termios& settings) {
    // A key that came as a control character reached us past the driver: not ours to act on.
    const bool printable = key.character >= 0x20 && key.character < 0x7F;
    if (!(key.controlKeyState & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED)) || !printable) {
        return {};
    }
    const std::optional<unsigned char> control = WithCtrl(key.character);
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
        action.startOutput = flowControl;  // the driver lets held output go on a signal
        return action;
    }
    if (flowControl && Means(settings, VSTOP, *control)) {
        action.stopOutput = true;
    } else if (flowControl && Means(settings, VSTART, *control)) {
        action.startOutput = true;
    }
    return action;
}

}  // namespace keyboard_protocol
