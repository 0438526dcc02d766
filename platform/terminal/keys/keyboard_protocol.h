// The progressive keyboard protocol (kitty's, and many terminals' since): what star writes to
// ask for it and turn it on and off (the key decoder tells its answers apart), and which keys
// the terminal's driver would have acted on. With its "disambiguate" flag on, Esc comes as
// "CSI 27 u", decided at once, and keys with Ctrl come as "CSI number ; modifiers u" instead
// of the control characters that the terminal's driver turns into signals. Pure functions,
// without I/O.
#pragma once

#include <termios.h>

#include <string_view>

#include "platform/terminal/keys/key_decoder.h"

namespace keyboard_protocol {

// The question: the protocol's flags, then the primary device attributes. A terminal that
// speaks the protocol answers the first before the second; every other terminal answers only
// the second, so no time-out is needed to tell them apart.
inline constexpr std::string_view kQuery = "\x1b[?u\x1b[c";
// Pushes the "disambiguate escape codes" flag onto the terminal's stack of flags.
inline constexpr std::string_view kPush = "\x1b[>1u";
// Pops one entry of that stack: the terminal is as it was before the push.
inline constexpr std::string_view kPop = "\x1b[<u";

// What a terminal's driver does when it receives a character, by the terminal's settings.
struct DriverAction {
    int signal = 0;  // raised for the terminal's foreground process group; 0 for none
    bool flushInput = false;
    bool suspendOutput = false;  // VSTOP: output waits
    bool releaseOutput = false;  // VSTART, or a signal: output goes on
    bool Any() const { return signal != 0 || suspendOutput || releaseOutput; }
};

// What the driver would have done with the control character that `key` sends without the
// protocol, had it come so: Ctrl+C with ISIG and VINTR at ^C, say. Nothing for keys that came
// as a character (those the driver saw itself) and for keys without Ctrl.
DriverAction DriverActionFor(const DecodedKey& key, const termios& settings);

}  // namespace keyboard_protocol
