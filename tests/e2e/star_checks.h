// Checks the end-to-end suites share: how a run ends, and what the screen may show.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "platform/terminal/keys/key_timing.h"
#include "process_view.h"
#include "run_end.h"
#include "star_session.h"

// Star's own settings on its terminal: keys at once, without echo.
inline bool InKeyMode(const StarSession& star) {
    return !(star.Settings().c_lflag & (ICANON | ECHO));
}

// Only the star and the spaces it leaves behind: nothing typed shows.
inline bool OnlyStarAndSpaces(const StarSession& star) {
    return star.ScreenText().find_first_not_of(" *\n") == std::string::npos;
}

// The pause prompt on the line below the star, then any key: the run ends with code 0.
inline void ExpectRunEnds(StarSession& star,
                          std::chrono::milliseconds timeout = std::chrono::seconds(3)) {
    ASSERT_TRUE(star.WaitFor([&] { return PausePromptShown(star); }, timeout))
        << "no pause prompt at the start of a line\n"
        << star.ScreenText();
    const int promptRow = star.RowStartingWith(star.Program().pausePrompt);
    ASSERT_GT(promptRow, 0);
    EXPECT_NE(star.Row(promptRow - 1).find('*'), std::string::npos) << star.ScreenText();
    star.Type("k");  // the pause may have taken a key typed before it already
    EXPECT_TRUE(ExitedWith(star.WaitForExit(timeout), 0));
}

inline void EndWithEsc(StarSession& star,
                       std::chrono::milliseconds timeout = std::chrono::seconds(3)) {
    star.Type(kEsc);
    ExpectRunEnds(star, timeout);
}

// Esc as the terminal sends it now, up to the pause, which must find the keyboard protocol off:
// keys reach it as they would without star.
inline void ToThePause(StarSession& star) {
    star.Type(star.Terminal().Esc());
    ASSERT_TRUE(star.WaitFor([&] { return PausePromptShown(star); })) << star.ScreenText();
    EXPECT_EQ(star.Terminal().Depth(), 0u) << "the pause found the protocol on";
}

// Whether `text` shows anywhere on the screen: after a star that did not end its line, a
// shell's output starts mid-row.
inline bool ScreenShows(const StarSession& session, const std::string& text) {
    return session.ScreenText().find(text) != std::string::npos;
}

// The first star, or a failure that shows the screen: for an attempt of UntilTimingHeld, which
// returns, a failed start ending it as counted.
inline bool Started(StarSession& star) {
    const bool started = star.WaitForStart();
    EXPECT_TRUE(started) << "no first star\n" << star.ScreenText();
    return started;
}

// Started, drawn, and the protocol on where the terminal speaks it.
inline void StartRun(StarSession& star) {
    ASSERT_TRUE(star.WaitForStart()) << star.ScreenText();
    if (star.Terminal().GetKind() == ProtocolTerminal::Kind::Protocol) {
        ASSERT_TRUE(star.WaitForDepth(1)) << "the flag was not pushed";
    }
}

// Types a key's bytes one by one, `gap` apart; false when the machine stretched a gap to the
// time after which an Esc alone is taken as Esc.
inline bool TypeApart(StarSession& star, const std::string& bytes, std::chrono::milliseconds gap) {
    auto last = std::chrono::steady_clock::now();
    bool kept = true;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0) {
            std::this_thread::sleep_for(gap);
        }
        star.Type(std::string(1, bytes[i]));
        const auto now = std::chrono::steady_clock::now();
        kept = kept && (i == 0 || now - last < std::chrono::milliseconds(terminal::kLoneEscMs));
        last = now;
    }
    return kept;
}

// When star's question about the keyboard reached the terminal.
inline std::chrono::steady_clock::time_point QuestionCame(const StarSession& star) {
    return star.ArrivalOf(star.Output().find("\x1b[?u"));
}

// The stars drawn so far: one at the start, then one each tick, moved or not.
inline int StarsDrawn(const StarSession& star) {
    return static_cast<int>(star.StarsDrawn().size());
}

// The program a shell started: its only child, once it has one; -1 when none came.
inline pid_t ProgramStartedBy(StarSession& shell) {
    pid_t program = -1;
    shell.WaitFor([&] {
        const std::vector<pid_t> children = ChildrenOf(shell.Pid());
        program = children.size() == 1 ? children[0] : -1;
        return program > 0;
    });
    return program;
}
