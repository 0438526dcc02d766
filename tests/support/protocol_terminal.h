// The terminal's side of the keyboard protocol, for driving star end to end: fed what star
// writes, it gives what the terminal answers to star's question, as a terminal that speaks
// the protocol, one that does not (answering the device attributes alone, as libvterm and
// xterm do), or one that answers nothing; and it keeps the stack of flags that star pushes
// and pops, so that a test sees what is left on it. How it sends a key depends on the flags
// in force. No I/O and no clock: whoever feeds it delivers the answers, at once or late.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

class ProtocolTerminal {
public:
    enum class Kind { Protocol, WithoutProtocol, Silent };
    // By its name: how GoogleTest shows a parameter, and names a case with
    // testing::PrintToStringParamName().
    friend void PrintTo(Kind kind, std::ostream* os);

    explicit ProtocolTerminal(Kind kind = Kind::WithoutProtocol) : kind_(kind) {}

    // Takes bytes the program wrote, in any pieces; what the terminal answers to them.
    std::string Feed(std::string_view written);

    Kind GetKind() const { return kind_; }
    // The flags in force: the top of the stack, 0 when it is empty.
    unsigned Flags() const { return stack_.empty() ? 0 : stack_.back(); }
    // Entries pushed and not popped.
    std::size_t Depth() const { return stack_.size(); }
    int Pushes() const { return pushes_; }
    int Pops() const { return pops_; }
    int Questions() const { return questions_; }  // flag queries, that is

    // What the terminal sends for Esc, and for Ctrl with a letter, under the flags in force.
    std::string Esc() const;
    std::string Ctrl(char letter) const;

private:
    void Sequence(std::string_view parameters, char final, std::string& answers);

    Kind kind_;
    std::string pending_;  // an escape sequence cut short at the end of what was fed
    std::vector<unsigned> stack_;
    int pushes_ = 0;
    int pops_ = 0;
    int questions_ = 0;
};
