// `system`, as the Windows C runtime runs it: the interpreter named by COMSPEC, given "/c"
// and the command line as its arguments, sharing the terminal, and waited for. Without a
// usable COMSPEC a minimal interpreter of our own runs the command; it knows "pause".
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <string_view>

#include "platform/layer/console_api.h"
#include "platform/terminal/terminal_input.h"
#include "platform/terminal/terminal_output.h"
#include "platform/terminal/terminal_settings.h"

namespace {

void Say(std::string_view text) { terminal::WriteAll(STDOUT_FILENO, text.data(), text.size()); }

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

// Waits for one key press, from the same queue the program reads.
void Pause() {
    Say("Press any key to continue . . . ");
    terminal::EnterKeyMode();
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    for (;;) {
        INPUT_RECORD record{};
        DWORD read = 0;
        if (!ReadConsoleInputA(input, &record, 1, &read)) {
            break;  // no terminal left to read
        }
        if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown) {
            break;
        }
    }
    terminal::LeaveKeyMode();
    Say("\r\n");
}

int RunBuiltIn(std::string_view command) {
    if (SameWord(command, "pause")) {
        Pause();
        return 0;
    }
    Say("The command is not known to this interpreter: ");
    Say(command);
    Say("\r\n");
    return 1;
}

}  // namespace

// Takes the place of the host's `system`, which would run the command through /bin/sh.
extern "C" int system(const char* command) {
    if (command == nullptr) {
        return 1;  // an interpreter is always at hand
    }
    const char* const comspec = std::getenv("COMSPEC");
    // The interpreter is the terminal's only reader.
    terminal::PauseReading();
    const pid_t child = fork();
    if (child == 0) {
        if (comspec != nullptr && *comspec) {
            // Another interpreter finds the user's own settings. Ours keeps key mode all
            // along, so that no key typed as it starts is echoed.
            terminal::LeaveKeyMode();
            char slashC[] = "/c";
            char* const arguments[] = {const_cast<char*>(comspec), slashC,
                                       const_cast<char*>(command), nullptr};
            execv(comspec, arguments);
            terminal::EnterKeyMode();
        }
        _exit(RunBuiltIn(command));
    }
    int status = 0;
    pid_t waited = -1;
    if (child > 0) {
        do {
            waited = waitpid(child, &status, 0);
        } while (waited < 0 && errno == EINTR);
    }
    terminal::EnterKeyMode();
    terminal::ResumeReading();
    if (waited < 0 || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}
