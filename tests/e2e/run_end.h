// How a run ends, without a test framework: for the end-to-end tests' checks
// (star_checks.h) and for the benchmark alike.
#pragma once

#include <sys/wait.h>

#include <chrono>
#include <string>

#include "star_session.h"

inline bool ExitedWith(int status, int code) {
    return WIFEXITED(status) && WEXITSTATUS(status) == code;
}

inline bool EndedBySignal(int status, int number) {
    return WIFSIGNALED(status) && WTERMSIG(status) == number;
}

inline bool PausePromptShown(const StarSession& star) {
    return star.RowStartingWith(star.Program().pausePrompt) >= 0;
}

// Where the run stands, for a message about what went wrong: its exit status or signal (after
// a moment's wait for it), and the last it wrote.
inline std::string RunState(StarSession& star) {
    const std::string status = StatusText(star.WaitForExit(std::chrono::milliseconds(1)));
    return star.Program().name + " " + status + "; the last it wrote: \"" + star.OutputTail() +
           "\"";
}

// Any key for the pause: empty when the run then ended with exit code 0, else what went wrong.
inline std::string AnswerThePause(StarSession& star,
                                  std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    star.Type("k");
    const int status = star.WaitForExit(timeout);
    return ExitedWith(status, 0) ? "" : "after the pause, " + StatusText(status);
}

// Esc as the terminal sends it now, the pause's prompt, a key: empty when the run then ended
// with exit code 0, else what went wrong.
inline std::string EndAtThePause(StarSession& star,
                                 std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    star.Type(star.Terminal().Esc());
    if (!star.WaitFor([&] { return PausePromptShown(star); }, timeout)) {
        return "no pause prompt after Esc";
    }
    return AnswerThePause(star, timeout);
}
