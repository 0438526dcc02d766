/*
 * Passes characters straight on to WriteToConsole, single ones through overflow and runs through
 * xsputn, with each "\n" sent as "\r\n".
 */
#include "platform/layer/console_streambuf.h"

namespace {
constexpr char kNewline[] = "\r\n";
}

ConsoleStreamBuf::int_type ConsoleStreamBuf::overflow(int_type ch) {
    if (traits_type::eq_int_type(ch, traits_type::eof())) {
        return traits_type::not_eof(ch);
    }
    const char c = traits_type::to_char_type(ch);
    const bool written = c == '\n' ? WriteToConsole(kNewline, 2) : WriteToConsole(&c, 1);
    return written ? ch : traits_type::eof();
}

std::streamsize ConsoleStreamBuf::xsputn(const char* text, std::streamsize count) {
    // Counts characters of text, not bytes sent: "ab\ncd" takes three writes and six bytes but
    // returns 5. After a failed write, only the pieces before it count.
    std::streamsize done = 0;
    while (done < count) {
        if (text[done] == '\n') {
            if (!WriteToConsole(kNewline, 2)) {
                return done;
            }
            ++done;
            continue;
        }
        std::streamsize end = done;
        while (end < count && text[end] != '\n') {
            ++end;
        }
        if (!WriteToConsole(text + done, static_cast<std::size_t>(end - done))) {
            return done;
        }
        done = end;
    }
    return done;
}
