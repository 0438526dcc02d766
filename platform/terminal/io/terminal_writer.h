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

// The program's own output to standard output: as WriteAll, once star's output is no longer
// suspended (by Ctrl+S in the keyboard protocol's form, which the terminal's driver never sees).
bool WriteOutput(const char* bytes, std::size_t count);

// Suspends the program's output until ResumeOutput, as the driver's Ctrl+S stops a
// terminal's: but only star's, so that nothing of it outlives star. Not for signal handlers.
void SuspendOutput();
void ResumeOutput();

// What to write to standard output's terminal for the end of a line: "\n" where its own
// settings turn that into CR LF (OPOST with ONLCR, the usual case), else "\r\n", so that the
// terminal receives one CR LF either way.
std::string_view Newline();

// Moves the terminal's cursor to `cell`, counted from 0, with one cursor-addressing sequence.
bool MoveCursor(COORD cell);

// Makes std::cout write to the terminal unbuffered, a write per insertion, in text mode.
void AttachStandardOutput();

}  // namespace terminal
