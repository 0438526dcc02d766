// Signals whose default action ends a process: star puts the terminal back and ends by the
// same signal, so that the shell reports it as ever; a fault on the input reader's thread too.
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "process_view.h"
#include "star_checks.h"
#include "star_session.h"

namespace {

// What the C library calls it; sigdescr_np, unlike strsignal, is safe beside other threads.
std::string SignalName(int number) {
    const char* description = sigdescr_np(number);
    return description != nullptr ? description : "signal " + std::to_string(number);
}

struct Ending {
    const char* name;
    int signal;
    friend void PrintTo(const Ending& e, std::ostream* os) { *os << e.name; }
};

class EndingSignalTest : public testing::TestWithParam<Ending> {
protected:
    // Runs star until `send` has sent it a signal: it must end by that signal, with the
    // terminal as it was.
    template <typename Send>
    void ExpectEndsRestored(int number, Send send) {
        StarSession star;
        ASSERT_TRUE(star.WaitForStart());
        ASSERT_FALSE(star.Settings().c_lflag & ECHO) << "not in key mode yet";
        send(star);
        const int status = star.WaitForExit();
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == number)
            << "status " << status << ", not death by " << SignalName(number);
        EXPECT_TRUE(SameSettings(star.Settings(), star.SettingsBefore()));
    }

private:
    const NoCoreFiles noCoreFiles_;
};

TEST_P(EndingSignalTest, PutsTheTerminalBackAndEndsByTheSameSignal) {
    const int number = GetParam().signal;
    ExpectEndsRestored(number, [&](StarSession& star) { star.Signal(number); });
}

INSTANTIATE_TEST_SUITE_P(
    Signals, EndingSignalTest,
    testing::Values(Ending{"Usr1", SIGUSR1}, Ending{"Usr2", SIGUSR2}, Ending{"Alarm", SIGALRM},
                    Ending{"VirtualAlarm", SIGVTALRM}, Ending{"Profiling", SIGPROF},
                    Ending{"CpuLimit", SIGXCPU}, Ending{"FileSizeLimit", SIGXFSZ},
                    Ending{"Pipe", SIGPIPE}, Ending{"Poll", SIGPOLL}, Ending{"Power", SIGPWR},
                    Ending{"RealTimeFirst", SIGRTMIN}, Ending{"RealTimeLast", SIGRTMAX},
                    Ending{"Segv", SIGSEGV}, Ending{"Bus", SIGBUS}, Ending{"Fpe", SIGFPE},
                    Ending{"Ill", SIGILL}, Ending{"Abort", SIGABRT}, Ending{"Trap", SIGTRAP},
                    Ending{"Sys", SIGSYS}),
    [](const testing::TestParamInfo<Ending>& param) { return param.param.name; });

// A fault is delivered to the thread that made it, whatever the other threads block: sent to
// the reader's thread alone, as its own fault would be.
TEST_F(EndingSignalTest, AFaultOnTheReadersThreadPutsTheTerminalBackToo) {
    ExpectEndsRestored(SIGSEGV, [](StarSession& star) {
        std::vector<pid_t> readers;
        star.WaitFor([&] {  // the thread names itself once it runs
            readers = ThreadsNamed(star.Pid(), "star-input");
            return !readers.empty();
        });
        ASSERT_EQ(readers.size(), 1u) << "no thread of star's is named for reading its input";
        syscall(SYS_tgkill, star.Pid(), readers[0], SIGSEGV);
    });
}

// A signal ignored where star was started (a job started by nohup, or after `trap ''`) stays
// ignored: star neither takes it nor ends by it.
TEST(IgnoredSignalTest, StaysIgnored) {
    StarSession star({.wrapper = {"/bin/sh", "-c", "trap '' USR1 TERM; exec \"$0\""}});
    ASSERT_TRUE(star.WaitForStart()) << star.ScreenText();
    star.Signal(SIGUSR1);
    star.Signal(SIGTERM);
    EndWithEsc(star);
}

}  // namespace
