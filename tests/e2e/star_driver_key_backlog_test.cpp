// Keys the terminal's driver would act on, sent in the keyboard protocol's form past it: star
// acts on them the moment they come, as the driver would, however many keys wait before them.
#include <signal.h>

#include <gtest/gtest.h>

#include "process_view.h"
#include "star_checks.h"
#include "star_session.h"

namespace {

using namespace std::chrono_literals;

// Arrows pasted: one is taken a tick, so that these would last four minutes.
constexpr int kPastedArrows = 1000;

std::string PastedArrows() {
    std::string arrows;
    for (int i = 0; i < kPastedArrows; ++i) {
        arrows += i % 2 == 0 ? kRight : kLeft;  // the star stays near the middle
    }
    return arrows;
}

struct DriverKey {
    const char* name;
    char letter;  // with Ctrl
    int signal;   // that ends or stops star
    bool stops;
    friend void PrintTo(const DriverKey& k, std::ostream* os) { *os << k.name; }
};

class DriverKeyBehindABacklogTest : public testing::TestWithParam<DriverKey> {
    const NoCoreFiles noCoreFiles_;  // Ctrl+\ ends star by SIGQUIT
};

TEST_P(DriverKeyBehindABacklogTest, ActsAtOnce) {
    const DriverKey& key = GetParam();
    // Only a shell with job control could continue star, so only under one does Ctrl+Z stop it.
    SessionOptions options{.answers = ProtocolTerminal::Kind::Protocol};
    if (key.stops) {
        options.wrapper = {"/bin/sh", "-c", "set -m; \"$0\"; read -r go"};
    }
    StarSession session(options);
    ASSERT_TRUE(session.WaitForStart()) << session.ScreenText();
    const pid_t star = key.stops ? ProgramStartedBy(session) : session.Pid();
    ASSERT_GT(star, 0);
    ASSERT_TRUE(session.WaitForDepth(1)) << "not pushed";

    session.Type(PastedArrows());
    // Read into the queue: the console shows the first of them, the rest wait behind.
    ASSERT_TRUE(session.WaitFor([&] { return session.UnreadInput() == 0; })) << "never read";
    session.Type(session.Terminal().Ctrl(key.letter));

    // The backlog would take minutes: the deadline, half a minute, is far short of it.
    if (key.stops) {
        EXPECT_TRUE(session.WaitFor([&] { return StateOf(star) == 'T'; }))
            << "the key waited behind the backlog";
    } else {
        const int status = session.WaitForExit();
        EXPECT_TRUE(EndedBySignal(status, key.signal))
            << "status " << status << ": the key waited behind the backlog";
    }
    EXPECT_TRUE(SameSettings(session.Settings(), session.SettingsBefore()));
    EXPECT_TRUE(session.WaitForDepth(0)) << "left pushed";
    if (key.stops && StateOf(star) == 'T') {
        kill(star, SIGKILL);
    }
}

INSTANTIATE_TEST_SUITE_P(Keys, DriverKeyBehindABacklogTest,
                         testing::Values(DriverKey{"CtrlC", 'c', SIGINT, false},
                                         DriverKey{"CtrlBackslash", '\\', SIGQUIT, false},
                                         DriverKey{"CtrlZ", 'z', SIGTSTP, true}),
                         [](const testing::TestParamInfo<DriverKey>& param) {
                             return param.param.name;
                         });

}  // namespace
