// A build of star in the end-to-end tests' pseudo-terminal session, every byte it writes
// stamped with the time it was read, over the session's terminal model with or without the
// keyboard protocol (support/protocol_terminal.h). The benchmark's reader blocks on the terminal
// until output comes or it has something to type: it takes no core from star.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>

#include "program_under_test.h"
#include "screen_timeline.h"
#include "star_session.h"

// star did what it must not: the benchmark stops, since its figures would mean nothing.
struct Misbehaviour : std::runtime_error {
    using std::runtime_error::runtime_error;
};

double Ms(Clock::duration d);

class TimedSession {
public:
    TimedSession(const ProgramUnderTest& program, bool protocolTerminal);

    Clock::time_point Started() const { return started_; }
    const ScreenTimeline& Timeline() const { return timeline_; }
    const ProtocolTerminal& Terminal() const { return session_.Terminal(); }
    pid_t Pid() const { return session_.Pid(); }

    // Reads whatever comes until `until`.
    void ReadUntil(Clock::time_point until);
    // Reads until `done` holds; star misbehaves when it does not within `timeout`.
    void ReadUntil(const std::function<bool()>& done, const std::string& what,
                   Clock::duration timeout = std::chrono::seconds(5));
    void ReadUntilStars(std::size_t count, Clock::duration timeout = std::chrono::seconds(5));

    // Types the bytes; when they were typed.
    Clock::time_point Type(const std::string& bytes);
    Clock::time_point TypeEsc() { return Type(session_.Terminal().Esc()); }

    // After Esc: reads up to the pause's prompt; then answers it with a key, and star must
    // exit with 0.
    void ReadUntilPrompt();
    void AnswerPause();
    void End();  // Esc, and the pause answered

    // Ends a program that waits for a line (the plain C program): types one; it must exit 0.
    void EndWithLine();

private:
    bool ReadSome(Clock::duration timeout);
    void ExpectExitZero();

    Clock::time_point started_;
    StarSession session_;
    ScreenTimeline timeline_;
    std::size_t fed_ = 0;  // how much of the session's output the timeline has seen
};
