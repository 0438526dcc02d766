#include "keyboard_protocol_responder.h"

#include <cstdlib>

namespace {

constexpr char kEscape = '\x1b';

bool IsFinalByte(char c) { return c >= 0x40 && c <= 0x7e; }

}  // namespace

std::string KeyboardProtocolResponder::Answer(std::string_view output) {
    pending_.append(output);
    std::string answer;
    std::size_t at = 0;
    while ((at = pending_.find(kEscape, at)) != std::string::npos) {
        if (at + 1 >= pending_.size()) {
            break;  // the rest comes with the next piece
        }
        if (pending_[at + 1] != '[') {
            ++at;
            continue;
        }
        std::size_t end = at + 2;
        while (end < pending_.size() && !IsFinalByte(pending_[end])) {
            ++end;
        }
        if (end == pending_.size()) {
            break;
        }
        answer += Respond(std::string_view(pending_).substr(at + 2, end + 1 - (at + 2)));
        at = end + 1;
    }
    pending_.erase(0, at == std::string::npos ? pending_.size() : at);
    return answer;
}

// `sequence` is what follows ESC[: its parameters and its final byte.
std::string KeyboardProtocolResponder::Respond(std::string_view sequence) {
    if (sequence == "c" || sequence == "0c") {
        return "\x1b[?62;22c";  // a VT220-like terminal, as most emulators say
    }
    if (!withProtocol_) {
        return "";  // the protocol's sequences mean nothing to it
    }
    if (sequence == "?u") {
        return "\x1b[?" + std::to_string(flags_) + "u";
    }
    if (sequence.starts_with('>') && sequence.ends_with('u')) {
        pushedFlags_ = flags_;
        flags_ = std::atoi(std::string(sequence.substr(1)).c_str());
        pushed_ = pushed_ || (flags_ & kDisambiguate) != 0;
    } else if (sequence.starts_with('<') && sequence.ends_with('u')) {
        flags_ = pushedFlags_;
    }
    return "";
}
