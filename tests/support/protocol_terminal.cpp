/*
 * Plays the terminal's side of the exchange over plain strings. Feed cuts each complete control
 * sequence out of the program's output and hands its parameters and final byte to Sequence, which
 * appends any reply and updates the flag stack and the counters. Esc and Ctrl encode keys by the
 * flags on top of that stack, so a push must be fed before the encoding it brings can be seen.
 */
#include "protocol_terminal.h"

#include <ostream>
#include <string>

namespace {

constexpr unsigned kDisambiguate = 1;
// The protocol's terminals keep a stack this deep; the oldest entries make way.
constexpr std::size_t kStackLimit = 16;

// One non-digit rejects the whole text: "5" gives 5, but "5;1" gives `otherwise`, not 5.
unsigned Number(std::string_view text, unsigned otherwise) {
    if (text.empty()) {
        return otherwise;
    }
    unsigned number = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return otherwise;
        }
        number = number * 10 + static_cast<unsigned>(c - '0');
    }
    return number;
}

}  // namespace

void PrintTo(ProtocolTerminal::Kind kind, std::ostream* os) {
    switch (kind) {
        case ProtocolTerminal::Kind::Protocol:
            *os << "Protocol";
            return;
        case ProtocolTerminal::Kind::WithoutProtocol:
            *os << "WithoutProtocol";
            return;
        case ProtocolTerminal::Kind::Silent:
            *os << "Silent";
            return;
    }
}

std::string ProtocolTerminal::Feed(std::string_view written) {
    std::string text = pending_ + std::string(written);
    pending_.clear();
    std::string answers;
    std::size_t i = 0;
    while ((i = text.find('\x1b', i)) != std::string::npos) {
        if (i + 1 == text.size()) {
            pending_ = text.substr(i);
            break;
        }
        if (text[i + 1] != '[') {
            // Steps past this Esc alone, so that in "\x1b\x1b[c" the second Esc still opens a
            // sequence.
            ++i;
            continue;
        }
        std::size_t end = i + 2;
        // The first byte outside 0x20 to 0x3F is the final one: "\x1b[>1u" gives parameters ">1"
        // and final 'u'.
        while (end < text.size() && text[end] >= 0x20 && text[end] <= 0x3F) {
            ++end;
        }
        if (end == text.size()) {
            pending_ = text.substr(i);
            break;
        }
        Sequence(std::string_view(text).substr(i + 2, end - i - 2), text[end], answers);
        i = end + 1;
    }
    return answers;
}

void ProtocolTerminal::Sequence(std::string_view parameters, char final, std::string& answers) {
    if (kind_ == Kind::Silent) {
        return;
    }
    if (final == 'c' && (parameters.empty() || parameters == "0")) {
        // The primary device attributes: kitty's answer, and libvterm's.
        answers += kind_ == Kind::Protocol ? "\x1b[?62;c" : "\x1b[?1;2c";
        return;
    }
    if (final != 'u' || parameters.empty() || kind_ != Kind::Protocol) {
        return;  // a terminal without the protocol ignores its sequences
    }
    const char marker = parameters.front();
    const std::string_view rest = parameters.substr(1);
    if (marker == '?' && rest.empty()) {
        ++questions_;
        answers += "\x1b[?" + std::to_string(Flags()) + "u";
    } else if (marker == '>') {
        ++pushes_;
        if (stack_.size() == kStackLimit) {
            stack_.erase(stack_.begin());
        }
        stack_.push_back(Number(rest, 0));
    } else if (marker == '<') {
        ++pops_;
        // A bare "<" pops one entry; a count beyond the depth stops at the empty stack.
        for (unsigned n = Number(rest, 1); n > 0 && !stack_.empty(); --n) {
            stack_.pop_back();
        }
    }
}

std::string ProtocolTerminal::Esc() const {
    return (Flags() & kDisambiguate) ? "\x1b[27u" : "\x1b";
}

std::string ProtocolTerminal::Ctrl(char letter) const {
    if (Flags() & kDisambiguate) {
        return "\x1b[" + std::to_string(static_cast<unsigned char>(letter)) + ";5u";
    }
    // The low five bits make the classic control byte: 'c' (0x63) becomes 0x03, where the protocol
    // sends "\x1b[99;5u".
    return std::string(1, static_cast<char>(letter & 0x1F));
}
