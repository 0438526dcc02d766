/*
 * Takes a session through the steps the measurements share: wait for output, type, time a byte,
 * end the run and check how it ended. A check that fails goes to Misbehaved, which throws, so a
 * caller that gets control back knows that the step succeeded. Key and byte times are both
 * Clock's, so one can be subtracted from the other.
 */
#include "bench_session.h"

#include <signal.h>

#include "run_end.h"

void Misbehaved(StarSession& session, const std::string& what) {
    throw Misbehaviour(what, RunState(session));
}

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

SessionOptions OptionsFor(const ProgramUnderTest& program, bool protocolTerminal) {
    return {.program = program,
            .answers = protocolTerminal ? ProtocolTerminal::Kind::Protocol
                                        : ProtocolTerminal::Kind::WithoutProtocol};
}

// `count` is a total over StarsDrawn, not a number of further stars. The timeout is rounded up:
// 0.4 ms waits 1 ms, not 0.
void WaitForStars(StarSession& session, std::size_t count, Clock::duration timeout) {
    if (!session.WaitFor([&] { return session.StarsDrawn().size() >= count; },
                         std::chrono::ceil<std::chrono::milliseconds>(timeout))) {
        Misbehaved(session, "timed out waiting for " + std::to_string(count) + " stars drawn");
    }
}

Clock::time_point TypeNow(StarSession& session, const std::string& bytes) {
    // Taken before the bytes go out, so that a delay measured from it includes the typing.
    const auto at = Clock::now();
    session.Type(bytes);
    return at;
}

Clock::time_point ReadToPrompt(StarSession& session) {
    if (!session.WaitFor([&] { return PausePromptShown(session); }, std::chrono::seconds(5))) {
        Misbehaved(session, "timed out waiting for the pause's prompt after Esc");
    }
    // Searched only once the prompt is there: before that, the final newline might still be to
    // come.
    const auto newline = session.Output().rfind('\n');
    if (newline == std::string::npos) {
        Misbehaved(session, "no newline before the pause's prompt");
    }
    return session.ReadAt(newline);
}

void AnswerPause(StarSession& session) {
    if (const std::string wrong = AnswerThePause(session); !wrong.empty()) {
        Misbehaved(session, wrong);
    }
}

void End(StarSession& session) {
    if (const std::string wrong = EndAtThePause(session); !wrong.empty()) {
        Misbehaved(session, wrong);
    }
}

void EndByTerm(StarSession& session) {
    session.Signal(SIGTERM);
    const int status = session.WaitForExit(std::chrono::seconds(5));
    if (!EndedBySignal(status, SIGTERM)) {
        Misbehaved(session, StatusText(status) + ", not ended by SIGTERM");
    }
    // Compared after the exit, since star may restore them up to its end.
    if (!SameSettings(session.Settings(), session.SettingsBefore())) {
        Misbehaved(session, "the terminal's settings not given back after SIGTERM");
    }
}

void EndWithLine(StarSession& session) {
    session.Type("\r");
    if (const int status = session.WaitForExit(std::chrono::seconds(5)); !ExitedWith(status, 0)) {
        Misbehaved(session, StatusText(status) + ", not exit status 0");
    }
}
