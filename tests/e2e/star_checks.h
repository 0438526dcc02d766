// Checks the end-to-end suites share: how a run ends, and what the screen may show.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "run_end.h"
#include "star_session.h"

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
