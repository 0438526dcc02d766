// Writing to the terminal: whole writes, cursor placement, and the standard output stream.
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/layer/console_api.h"

namespace terminal {

// Writes all of `bytes` to `fd`, in one write where the terminal takes it. A terminal that
// holds output back makes it wait, even one left non-blocking; false only on a real error.
// Safe in a signal handler.
bool WriteAll(int fd, const char* bytes, std::size_t count);

// As WriteAll, on a descriptor that may be non-blocking, but giving up once the terminal has
// taken no output for `boundMs`: false then. Safe in a signal handler.
bool WriteWithin(int fd, const char* bytes, std::size_t count, int boundMs);

// How long a write that must not hang (a signal handler's, the keyboard protocol's push) waits
// for a terminal that takes no output: long enough for a busy link, short enough that star
// neither hangs nor holds off a signal that ends it.
inline constexpr int kBoundedWriteMs = 100;

// The program's own output to standard output: as WriteAll, once the wait given to
// AttachStandardOutput has returned (star's own output may be suspended, by Ctrl+S in the
// keyboard protocol's form, which the terminal's driver never sees).
bool WriteOutput(const char* bytes, std::size_t count);

// What to write to standard output's terminal for the end of a line: "\n" where its own
// settings turn that into CR LF (OPOST with ONLCR, the usual case), else "\r\n", so that the
// terminal receives one CR LF either way.
std::string_view Newline();

// Moves the terminal's cursor to `cell`, counted from 0, with one cursor-addressing sequence.
bool MoveCursor(COORD cell);

// Makes std::cout write to the terminal unbuffered, a write per insertion, in text mode; each
// of the program's writes calls `awaitOutput` first.
void AttachStandardOutput(void (*awaitOutput)());

}  // namespace terminal
