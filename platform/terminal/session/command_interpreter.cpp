// `system`, as the Windows C runtime runs it: the interpreter named by COMSPEC, given "/c"
// and the command line as its arguments, sharing the terminal, and waited for. Without a
// usable COMSPEC a minimal interpreter of our own runs the command in this process; it knows
// "pause".
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "platform/layer/console_api.h"
#include "platform/terminal/io/terminal_reader.h"
#include "platform/terminal/io/terminal_writer.h"
#include "platform/terminal/session/terminal_owner.h"

namespace {

void Say(std::string_view text) { terminal::WriteOutput(text.data(), text.size()); }

bool SameWord(std::string_view text, std::string_view word) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
        text.remove_prefix(1);
    }
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
        text.remove_suffix(1);
    }
    if (text.size() != word.size()) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != word[i]) {
            return false;
        }
    }
    return true;
}

// Waits for one key press, in star's keys, so that the key is neither echoed nor waits for
// Enter, but without the keyboard protocol: the key comes as it would to anyone. It takes that
// key alone: what is typed after it is for whoever reads next.
void Pause() {
    terminal::TakeForPause();
    Say("Press any key to continue . . . ");
    for (;;) {
        const terminal::KeyPress got = terminal::TakeKeyPress(terminal::TakeBackDue);
        if (got == terminal::KeyPress::Taken) {
            break;
        }
        if (got == terminal::KeyPress::Interrupted) {
            terminal::TakeBackAfterContinue();  // stopped and gone on: the pause's keys again
            continue;
        }
        // The terminal has gone: the reader ends the run, as it does everywhere else.
        for (;;) {
            pause();
        }
    }
    Say(terminal::Newline());
}

int RunBuiltIn(std::string_view command) {
    if (SameWord(command, "pause")) {
        Pause();
        return 0;
    }
    Say("The command is not known to this interpreter: ");
    Say(command);
    Say(terminal::Newline());
    return 1;
}

// Starts `interpreter` with "/c" and the command, and waits for it; its exit status, or none
// when it could not be started. Between fork and exec the child makes async-signal-safe calls
// only, as a child of a threaded program must. Not posix_spawn: where it is built on vfork,
// a Ctrl+Z that stops the child before its exec leaves star waiting in the kernel, unable to
// stop with it, and the job half stopped for good.
std::optional<int> RunInterpreter(const char* interpreter, const char* command) {
    char slashC[] = "/c";
    char* const arguments[] = {const_cast<char*>(interpreter), slashC, const_cast<char*>(command),
                               nullptr};
    // The child's exec closes this; if exec fails, the child writes its error here instead.
    int execError[2];
    if (pipe(execError) != 0) {
        return std::nullopt;
    }
    fcntl(execError[1], F_SETFD, FD_CLOEXEC);
    const pid_t child = fork();
    if (child < 0) {
        close(execError[0]);
        close(execError[1]);
        return std::nullopt;
    }
    if (child == 0) {
        close(execError[0]);
        execv(interpreter, arguments);
        const int error = errno;
        [[maybe_unused]] const ssize_t written = write(execError[1], &error, sizeof error);
        _exit(127);
    }
    close(execError[1]);
    int error = 0;
    ssize_t got = 0;
    do {
        got = read(execError[0], &error, sizeof error);
    } while (got < 0 && errno == EINTR);
    close(execError[0]);
    int status = 0;
    pid_t waited = -1;
    do {
        waited = waitpid(child, &status, 0);
    } while (waited < 0 && errno == EINTR);
    if (got > 0) {
        return std::nullopt;  // it never ran
    }
    if (waited < 0 || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

}  // namespace

// Takes the place of the host's `system`, which would run the command through /bin/sh.
extern "C" int system(const char* command) {
    if (command == nullptr) {
        return 1;  // an interpreter is always at hand
    }
    // NOLINTNEXTLINE(concurrency-mt-unsafe): nothing in star changes its environment
    const char* const comspec = std::getenv("COMSPEC");
    if (comspec != nullptr && *comspec) {
        terminal::AwaitAnswers();  // the terminal's answers to star are not for it to read
        // The interpreter is the terminal's only reader, with the user's own settings, until
        // the program uses its console again.
        terminal::StopReading();
        terminal::LendToInterpreter();
        if (const std::optional<int> status = RunInterpreter(comspec, command)) {
            return *status;
        }
    }
    const int status = RunBuiltIn(command);
    terminal::LendToInterpreter();  // the user's settings, until the program's next console call
    return status;
}
