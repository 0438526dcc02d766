// The standard output stream as the Windows C runtime gives it for a console: unbuffered, so
// every insertion reaches the console by a write of its own, and in text mode, so "\n"
// arrives as "\r\n". A backend says how bytes reach its console.
#pragma once

#include <cstddef>
#include <streambuf>

class ConsoleStreamBuf : public std::streambuf {
protected:
    // Hands bytes to the console as one write; false when the write failed.
    virtual bool WriteToConsole(const char* bytes, std::size_t count) = 0;

    int_type overflow(int_type ch) override;
    std::streamsize xsputn(const char* text, std::streamsize count) override;
};
