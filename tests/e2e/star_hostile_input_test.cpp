// Hostile and unusual input: floods of what no key operation reports, terminals that go
// away, and sequences that are no key at all.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "scratch_files.h"
#include "star_checks.h"
#include "star_session.h"
#include "support/pty_open.h"

namespace {

using namespace std::chrono_literals;

std::string Repeated(const std::string& text, int times) {
    std::string all;
    for (int i = 0; i < times; ++i) {
        all += text;
    }
    return all;
}

// Resizes the window to and fro, quickly, ending at the size it had.
void ResizeStorm(StarSession& star, int resizes) {
    for (int i = 0; i < resizes; ++i) {
        star.Resize(i % 2 == 0 ? 24 : 25, i % 2 == 0 ? 79 : 80);
        std::this_thread::sleep_for(5ms);
    }
    star.Resize(25, 80);
}

// After the flood an arrow still steers and Esc still ends the run, each within a few ticks.
void ExpectStillSteered(StarSession& star) {
    star.Type(kRight);
    ASSERT_TRUE(star.WaitFor([&] { return star.FindStar().first > 40; }))
        << "the arrow did not get through\n"
        << star.ScreenText();
    EXPECT_EQ(star.FindStar().second, 12);
    EXPECT_TRUE(OnlyStarAndSpaces(star)) << star.ScreenText();
    EndWithEsc(star);
}

struct Flood {
    const char* name;
    std::string bytes;  // typed at once
    int resizes;        // then as many window resizes
    friend void PrintTo(const Flood& f, std::ostream* os) { *os << f.name; }
};

class FloodTest : public testing::TestWithParam<Flood> {};

// Characters that no key types carry no key code, and window resizes are no key press:
// nothing the program asks for, so they must not fill the queue for good.
TEST_P(FloodTest, LeavesRoomForTheKeysThatFollow) {
    const Flood& flood = GetParam();
    StarSession star;
    ASSERT_TRUE(star.WaitForStart()) << star.ScreenText();
    if (!flood.bytes.empty()) {
        star.Type(flood.bytes);
    }
    ResizeStorm(star, flood.resizes);
    ExpectStillSteered(star);
}

INSTANTIATE_TEST_SUITE_P(
    Hostile, FloodTest,
    testing::Values(Flood{"AccentedLetters", Repeated("\xc3\xa9", 600), 0},
                    Flood{"CjkCharacters", Repeated("\xe6\x97\xa5", 600), 0},
                    Flood{"AccentedLettersThenResizes", Repeated("\xc3\xa9", 255), 100},
                    Flood{"Resizes", "", 600}),
    [](const testing::TestParamInfo<Flood>& param) { return param.param.name; });

// A file that standard error goes to, for the message of a run whose terminal has gone.
class ErrorFile {
public:
    ErrorFile() {
        char name[] = "/tmp/star-errors-XXXXXX";
        const int fd = mkstemp(name);
        if (fd >= 0) {
            close(fd);
        }
        path_ = name;
    }
    ~ErrorFile() { unlink(path_.c_str()); }
    ErrorFile(const ErrorFile&) = delete;
    ErrorFile& operator=(const ErrorFile&) = delete;

    const std::string& Path() const { return path_; }
    std::string Text() const { return FileText(path_); }

private:
    std::string path_;
};

// The run ends by itself, not by a signal, soon, with a failure status and one line on
// standard error.
void ExpectEndsSayingSo(StarSession& star, const ErrorFile& errors) {
    const int status = star.WaitForExit();
    ASSERT_NE(status, -1) << "still running";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << status;
    const std::string message = errors.Text();
    EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
    EXPECT_GT(message.size(), 1u) << message;
}

// Standard input a terminal of its own, apart from the one the program draws on and is
// controlled by: no Ctrl+C or Ctrl+Z of its driver could reach star, which would share its keys
// with that terminal's shell. Refused at the start, with one line, and nothing drawn or changed.
TEST(StarHostileInput, AnInputTerminalThatIsNotTheControllingOneIsRefused) {
    termios settings = UserSettings();
    int inputMaster = -1;
    int inputSlave = -1;
    ASSERT_EQ(openpty(&inputMaster, &inputSlave, nullptr, &settings, nullptr), 0);
    fcntl(inputMaster, F_SETFD, FD_CLOEXEC);
    fcntl(inputSlave, F_SETFD, FD_CLOEXEC);
    const std::string inputPath = TerminalPath(inputSlave);
    ErrorFile errors;
    StarSession star(
        {.wrapper = {"/bin/sh", "-c", "exec \"$0\" <" + inputPath + " 2>" + errors.Path()}});
    const int status = star.WaitForExit();
    EXPECT_TRUE(ExitedWith(status, 2)) << StatusText(status);
    const std::string message = errors.Text();
    EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
    EXPECT_NE(message.find("controlling terminal"), std::string::npos) << message;
    EXPECT_TRUE(OnlyStarAndSpaces(star) && star.FindStar().first < 0) << star.ScreenText();
    termios after{};
    ASSERT_EQ(tcgetattr(inputSlave, &after), 0);
    EXPECT_TRUE(SameSettings(after, settings));
    EXPECT_TRUE(SameSettings(star.Settings(), star.SettingsBefore()));
    close(inputMaster);
    close(inputSlave);
}

struct Backlog {
    const char* name;
    std::string typed;  // before the hang-up
    friend void PrintTo(const Backlog& b, std::ostream* os) { *os << b.name; }
};

class HangUpTest : public testing::TestWithParam<Backlog> {};

// With the hang-up signal ignored, the program learns that its terminal has gone only from
// the terminal itself; and it sees that whatever the queue holds, full with keys still
// waiting in the terminal behind it too.
TEST_P(HangUpTest, WithTheSignalIgnoredEndsTheRunAtOnce) {
    ErrorFile errors;
    StarSession star({.wrapper = {"/bin/sh", "-c", "trap '' HUP; exec \"$0\" 2>" + errors.Path()}});
    ASSERT_TRUE(star.WaitForStart()) << star.ScreenText();
    if (!GetParam().typed.empty()) {
        star.Type(GetParam().typed);
        // All read into the queue, which shows the first of them.
        EXPECT_TRUE(star.WaitFor([&] { return star.UnreadInput() == 0; })) << "never read";
    }
    star.HangUp();
    ExpectEndsSayingSo(star, errors);
}

INSTANTIATE_TEST_SUITE_P(Hostile, HangUpTest,
                         testing::Values(Backlog{"NothingQueued", ""},
                                         // A key a tick: minutes of them.
                                         Backlog{"BehindAFullQueue", std::string(1000, 'a')}),
                         [](const testing::TestParamInfo<Backlog>& param) {
                             return param.param.name;
                         });

TEST(StarHostileInput, KittyEscEndsTheRun) {
    StarSession star;
    ASSERT_TRUE(star.WaitForStart()) << star.ScreenText();
    star.Type("\x1b[27u");
    ExpectRunEnds(star);
}

struct NoKey {
    const char* name;
    std::string bytes;
    friend void PrintTo(const NoKey& n, std::ostream* os) { *os << n.name; }
};

class NoKeyTest : public testing::TestWithParam<NoKey> {};

// A sequence that is no key, however long, is passed over whole: none of its bytes is taken
// for keys that each use up a tick before the arrow that follows.
TEST_P(NoKeyTest, IsPassedOverWholeAndTheNextArrowActsAtOnce) {
    const NoKey& junk = GetParam();
    StarSession star;
    ASSERT_TRUE(star.WaitForStart()) << star.ScreenText();
    star.Type(junk.bytes);
    const auto typed = static_cast<std::ptrdiff_t>(star.StarsDrawn().size());
    star.Type(kRight);
    ASSERT_TRUE(star.WaitFor([&] {
        return star.FindStar().first > 40 || star.FindStar().second != 12 || PausePromptShown(star);
    })) << star.ScreenText();
    // Acted on in the next tick or so, counted in star's own ticks, one star each: the bytes
    // taken as keys would each have used a tick of their own first.
    const std::vector<DrawnStar>& drawn = star.StarsDrawn();
    const auto moved = std::find_if(drawn.begin() + typed, drawn.end(),
                                    [](const DrawnStar& at) { return at.column > 40; });
    EXPECT_LE(moved - (drawn.begin() + typed), 3) << "the arrow waited behind the sequence\n"
                                                  << star.ScreenText();
    EXPECT_EQ(star.FindStar().second, 12) << "the sequence turned the star";
    EXPECT_TRUE(OnlyStarAndSpaces(star)) << star.ScreenText();
    EXPECT_FALSE(PausePromptShown(star)) << "taken for Esc";
}

std::string Digits(int count) {
    std::string digits;
    for (int i = 0; i < count; ++i) {
        digits += static_cast<char>('0' + (i * 7 + 3) % 10);
    }
    return digits;
}

INSTANTIATE_TEST_SUITE_P(
    Hostile, NoKeyTest,
    testing::Values(NoKey{"OverLongControlSequence", "\x1b[" + Digits(1000) + "A"},
                    // Press, release, press elsewhere, release.
                    NoKey{"MouseReports", "\x1b[M 55\x1b[M#55\x1b[M 65\x1b[M#65"},
                    NoKey{"WindowTitleEndedByBell", "\x1b]0;some-title\x07"},
                    NoKey{"ColourReplyEndedByStringTerminator", "\x1b]11;rgb:ffff/ffff/ffff\x1b\\"},
                    NoKey{"DeviceControlString", "\x1bP1+r544e=787465726d\x1b\\"},
                    NoKey{"ApplicationProgramCommand", "\x1b_Gi=31;EINVAL:bad format\x1b\\"}),
    [](const testing::TestParamInfo<NoKey>& param) { return param.param.name; });

}  // namespace
