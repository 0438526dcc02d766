// The terminal's side of the keyboard protocol's start, as the benchmark plays it. star asks
// which of the protocol's flags are on (ESC[?u) and then for the terminal's attributes
// (ESC[c): a terminal with the protocol answers the first (ESC[?0u) before the second, one
// without it answers only the second. Once star has pushed the flag that reports Esc
// unambiguously (ESC[>1u), Esc is typed as the protocol reports it (ESC[27u), else as the bare
// byte; star pops the flags (ESC[<u) on its way out.
#pragma once

#include <string>
#include <string_view>

class KeyboardProtocolResponder {
public:
    explicit KeyboardProtocolResponder(bool withProtocol) : withProtocol_(withProtocol) {}

    // star's output as it arrives, in pieces cut anywhere; what the terminal answers to it,
    // often nothing.
    std::string Answer(std::string_view output);

    // The bytes the terminal sends when Esc is pressed now.
    std::string Esc() const { return flags_ & kDisambiguate ? "\x1b[27u" : "\x1b"; }

    bool WithProtocol() const { return withProtocol_; }
    // star turned the unambiguous Esc on at some point of the run.
    bool Pushed() const { return pushed_; }

private:
    static constexpr int kDisambiguate = 1;

    std::string Respond(std::string_view sequence);

    bool withProtocol_;
    std::string pending_;  // a sequence cut short at the end of the last piece
    int flags_ = 0;        // the protocol's flags now in force
    int pushedFlags_ = 0;  // what the last push replaced, for the pop
    bool pushed_ = false;
};
