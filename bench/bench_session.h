// What the benchmark does with a session of the tests' library (tests/e2e/star_session.h):
// start a build over a terminal with or without the keyboard protocol, wait for what it must
// draw, end it; and when it does not, stop with what happened. The session stamps every byte
// it reads; its reader blocks on the terminal until output comes or it is time to type: it
// takes no core from star.
#pragma once

#include <chrono>
#include <cstddef>
#include <stdexcept>
#include <string>

#include "program_under_test.h"
#include "star_session.h"

using Clock = std::chrono::steady_clock;

// star did what it must not: the benchmark stops, since its figures would mean nothing.
struct Misbehaviour : std::runtime_error {
    Misbehaviour(const std::string& what, std::string runState)
        : std::runtime_error(what), state(std::move(runState)) {}
    std::string state;    // the run's exit status or signal, and the last it wrote
    std::string context;  // which run of the case, where in the tick
};

// Stops the benchmark: `what` went wrong in `session`.
[[noreturn]] void Misbehaved(StarSession& session, const std::string& what);

double Ms(Clock::duration d);

SessionOptions OptionsFor(const ProgramUnderTest& program, bool protocolTerminal);

void WaitForStars(StarSession& session, std::size_t count,
                  Clock::duration timeout = std::chrono::seconds(5));
// Types the bytes; when they were typed.
Clock::time_point TypeNow(StarSession& session, const std::string& bytes);

// After Esc: reads up to the pause's prompt; when the final newline came, the last before
// the prompt (Wine's console moves the cursor down with newlines too).
Clock::time_point ReadToPrompt(StarSession& session);
// Answers the pause; star must exit with 0.
void AnswerPause(StarSession& session);
// Esc, and the pause answered.
void End(StarSession& session);
// Ends a program that waits for a line (the plain C program): types one; it must exit 0.
void EndWithLine(StarSession& session);
// Ends star by SIGTERM, at once: it must end by that signal, the terminal's settings back.
void EndByTerm(StarSession& session);
