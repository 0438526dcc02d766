/*
 * Runs one build in a terminal session and stamps its output with the time it was read. The
 * waiting methods all go through ReadSome, which feeds new bytes to the timeline, and their
 * conditions look at that timeline, so nothing counts as seen until it has been read. A run ends
 * either through Esc, prompt and key, or through a typed line, and both ways check the exit
 * status.
 */
#include "timed_session.h"

#include <sys/wait.h>

namespace {

// The pause's prompt begins so on every build (Wine's cmd words the rest differently).
constexpr std::string_view kPromptStart = "Press any key";

}  // namespace

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

TimedSession::TimedSession(const ProgramUnderTest& program, bool protocolTerminal)
    : started_(Clock::now()),
      session_(SessionOptions{.program = program,
                              .answers = protocolTerminal
                                             ? ProtocolTerminal::Kind::Protocol
                                             : ProtocolTerminal::Kind::WithoutProtocol}) {}

bool TimedSession::ReadSome(Clock::duration timeout) {
    // Rounded up, so that a wait shorter than a millisecond still blocks.
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(timeout);
    if (!session_.ReadSome(std::max(ms, std::chrono::milliseconds(0)))) {
        return false;
    }
    // Taken once the read returns, so all bytes of one read share one time.
    const auto at = Clock::now();
    // Only what lies past fed_ is new: with fed_ at 100 and 130 bytes of output, the last 30 are
    // fed.
    const std::string_view fresh = std::string_view(session_.Output()).substr(fed_);
    fed_ = session_.Output().size();
    timeline_.Feed(fresh, at);
    return true;
}

void TimedSession::ReadUntil(Clock::time_point until) {
    for (auto now = Clock::now(); now < until; now = Clock::now()) {
        ReadSome(until - now);
    }
}

void TimedSession::ReadUntil(const std::function<bool()>& done, const std::string& what,
                             Clock::duration timeout) {
    const auto deadline = Clock::now() + timeout;
    // The condition is tested before the clock, so output from the last read still counts even if
    // the deadline has just passed.
    while (!done()) {
        const auto now = Clock::now();
        if (now >= deadline) {
            throw Misbehaviour("timed out waiting for " + what);
        }
        ReadSome(deadline - now);
    }
}

void TimedSession::ReadUntilStars(std::size_t count, Clock::duration timeout) {
    ReadUntil([&] { return timeline_.Stars().size() >= count; },
              std::to_string(count) + " stars drawn", timeout);
}

Clock::time_point TimedSession::Type(const std::string& bytes) {
    // Taken before the write, so a delay measured from it includes the typing itself.
    const auto at = Clock::now();
    session_.Type(bytes);
    return at;
}

void TimedSession::ReadUntilPrompt() {
    ReadUntil([&] { return timeline_.Text().find(kPromptStart) != std::string::npos; },
              "the pause's prompt after Esc");
}

void TimedSession::AnswerPause() {
    Type("k");
    ExpectExitZero();
}

void TimedSession::End() {
    TypeEsc();
    ReadUntilPrompt();
    AnswerPause();
}

void TimedSession::EndWithLine() {
    Type("\r");
    ExpectExitZero();
}

void TimedSession::ExpectExitZero() {
    const int status = session_.WaitForExit(std::chrono::seconds(5));
    if (status == -1) {
        throw Misbehaviour("it did not exit");
    }
    // A death by signal fails here too.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw Misbehaviour("it ended with status " + std::to_string(status) + ", not exit code 0");
    }
}
