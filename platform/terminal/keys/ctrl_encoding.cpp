#include "platform/terminal/keys/ctrl_encoding.h"

namespace ctrl_encoding {
namespace {

// A run of characters that Ctrl turns into a run of control characters, from `control` up.
struct CtrlRun {
    char first;
    char last;
    unsigned char control;
};

// Ctrl clears the top bits of @, the letters and [ \ ] ^ _; a few keys of a US keyboard
// stand in for those that need Shift. Runs that decode first come first.
constexpr CtrlRun kCtrlRuns[] = {
    {'a', 'z', 0x01},  // Ctrl+A to Ctrl+Z
    {' ', ' ', 0x00},  // Ctrl+Space, as most terminals send NUL
    {'[', '_', 0x1B},  // Ctrl+[ is Esc itself; then \ ] ^ _
    {'@', '@', 0x00}, {'A', 'Z', 0x01}, {'2', '2', 0x00}, {'3', '7', 0x1B},
    {'8', '8', 0x7F}, {'~', '~', 0x1E}, {'/', '/', 0x1F}, {'?', '?', 0x7F},
};

}  // namespace

std::optional<unsigned char> ControlCharacterFor(char character) {
    for (const CtrlRun& run : kCtrlRuns) {
        if (character >= run.first && character <= run.last) {
            return static_cast<unsigned char>(run.control + (character - run.first));
        }
    }
    return std::nullopt;
}

std::optional<char> CharacterWithCtrl(unsigned char control) {
    for (const CtrlRun& run : kCtrlRuns) {
        const int offset = control - run.control;
        if (offset >= 0 && offset <= run.last - run.first) {
            return static_cast<char>(run.first + offset);
        }
    }
    return std::nullopt;
}

}  // namespace ctrl_encoding
