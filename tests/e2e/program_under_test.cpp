#include "program_under_test.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>

#include "star_session.h"

namespace {

std::string Environment(const char* name) {
    // NOLINTNEXTLINE(concurrency-mt-unsafe): nothing in the tests changes their environment
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// Runs a command with no terminal, its output discarded; its exit status.
int RunDetached(std::vector<std::string> argv) {
    std::vector<char*> pointers;
    pointers.reserve(argv.size() + 1);
    for (auto& arg : argv) {
        pointers.push_back(arg.data());
    }
    pointers.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        setsid();
        const int devNull = open("/dev/null", O_RDWR);
        for (int fd = 0; fd < 3; ++fd) {
            dup2(devNull, fd);
        }
        execvp(pointers[0], pointers.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

}  // namespace

void StartWineServer() {
    static std::once_flag started;
    std::call_once(started, [] {
        // Lingers 30 s after its last program unless a persistent one already runs (then this
        // one just leaves); a first program run here starts Wine's services outside too.
        RunDetached({"wineserver", "-p30"});
        RunDetached({"wine", "cmd.exe", "/c", "exit"});
    });
}

ProgramUnderTest NativeStar() {
    return {.name = "Native", .command = {StarBinary()}, .pausePrompt = kPausePrompt};
}

ProgramUnderTest WineStar() {
    return WineStar(Environment("STAR_E2E_WINE_EXE"), Environment("WINEPREFIX"));
}

ProgramUnderTest WineStar(const std::string& exe, const std::string& winePrefix) {
    ProgramUnderTest wine{
        .name = "Wine",
        .command = {"/usr/bin/wine", exe},
        .env = {"WINEPREFIX=" + winePrefix, "WINEDEBUG=-all", "HOME=" + Environment("HOME")},
        // Wine's cmd words its prompt so.
        .pausePrompt = "Press any key to continue... ",
        .wine = true};
    if (exe.empty() || winePrefix.empty()) {
        wine.unavailable = "set STAR_E2E_WINE_EXE to star.exe and WINEPREFIX to a Wine prefix";
    } else if (access(wine.command[0].c_str(), X_OK) != 0) {
        wine.unavailable = "Wine is not installed";
    }
    return wine;
}
