/*
 * Starts a program on a pseudo-terminal and holds on to both until the object goes. The
 * constructor opens the pty, or two when output is separate, records the settings and forks; the
 * child makes the slave its controlling terminal and runs the program. TryWait notes the program's
 * end in reaped_, which tells the destructor whether a child is left to kill and collect.
 */
#include "pty_child.h"

#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <system_error>

#include "pty_open.h"

namespace {

// Reads errno, so it must directly follow the call it checks.
void Check(bool ok, const char* what) {
    if (!ok) {
        throw std::system_error(errno, std::generic_category(), what);
    }
}

// The pointers lead into `texts`, which must outlive them unchanged; execve finds the end of the
// array by the null.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    pointers.reserve(texts.size() + 1);
    for (auto& text : texts) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

termios TypicalUserSettings() {
    termios settings{};
    settings.c_iflag = ICRNL | IXON | IUTF8;
    settings.c_oflag = OPOST | ONLCR;
    settings.c_cflag = CS8 | CREAD;
    settings.c_lflag = ISIG | ICANON | ECHO | ECHOE | ECHOK | ECHOCTL | ECHOKE | IEXTEN;
    settings.c_cc[VINTR] = 0x03;
    settings.c_cc[VQUIT] = 0x1c;
    settings.c_cc[VERASE] = 0x7f;
    settings.c_cc[VKILL] = 0x15;
    settings.c_cc[VEOF] = 0x04;
    settings.c_cc[VSUSP] = 0x1a;
    settings.c_cc[VSTOP] = 0x13;   // Ctrl+S holds output back, with IXON
    settings.c_cc[VSTART] = 0x11;  // Ctrl+Q lets it go
    settings.c_cc[VMIN] = 1;
    settings.c_cc[VTIME] = 0;
    cfsetispeed(&settings, B38400);
    cfsetospeed(&settings, B38400);
    return settings;
}

std::string TerminalPath(int fd) {
    char path[PATH_MAX];
    const int error = ttyname_r(fd, path, sizeof path);
    // ttyname_r returns its error number, so Check, which reads errno, does not fit here.
    if (error != 0) {
        throw std::system_error(error, std::generic_category(), "ttyname_r");
    }
    return path;
}

PtyChild::PtyChild(const PtyChildOptions& options) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(options.rows);
    size.ws_col = static_cast<unsigned short>(options.columns);
    termios settings = options.settings;
    Check(openpty(&master_, &slave_, nullptr, &settings, &size) == 0, "openpty");
    tcgetattr(slave_, &settingsAtStart_);  // before the program can change them
    int outputSlave = -1;
    if (options.separateOutputTerminal) {
        Check(openpty(&outputMaster_, &outputSlave, nullptr, &settings, &size) == 0, "openpty");
    }
    // Built before the fork, so that the child has nothing to allocate.
    std::vector<std::string> argvText = options.argv;
    std::vector<std::string> envText = options.env;
    std::vector<char*> argv = Pointers(argvText);
    std::vector<char*> env = Pointers(envText);

    pid_ = fork();
    Check(pid_ >= 0, "fork");
    if (pid_ == 0) {
        // Only a session leader without a controlling terminal can acquire one, so setsid comes
        // before TIOCSCTTY.
        setsid();
        ioctl(slave_, TIOCSCTTY, 0);
        dup2(slave_, STDIN_FILENO);
        dup2(outputSlave >= 0 ? outputSlave : slave_, STDOUT_FILENO);
        dup2(slave_, STDERR_FILENO);
        // A master left open in the child would keep the terminal from hanging up when the parent
        // closes its own.
        for (int fd : {master_, slave_, outputMaster_, outputSlave}) {
            if (fd > STDERR_FILENO) {
                close(fd);
            }
        }
        execve(argv[0], argv.data(), env.data());
        // Reached only when execve fails; _exit leaves the parent's inherited stdio buffers
        // unflushed.
        _exit(127);
    }
    if (outputSlave >= 0) {
        close(outputSlave);  // the program's writes fail once the output master is gone
    }
}

PtyChild::~PtyChild() {
    // Once reaped, the pid may belong to another process and must not be signalled.
    if (pid_ > 0 && !reaped_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    for (int fd : {master_, slave_, outputMaster_}) {
        if (fd >= 0) {
            close(fd);
        }
    }
}

void PtyChild::CloseOutputMaster() {
    close(outputMaster_);
    // The -1 keeps the destructor from closing the descriptor again and turns ScreenMaster() back
    // to master_.
    outputMaster_ = -1;
}

void PtyChild::CloseMaster() {
    close(master_);
    master_ = -1;
}

int PtyChild::TryWait(int flags, int* status) {
    if (reaped_) {
        return -1;
    }
    const pid_t done = waitpid(pid_, status, WNOHANG | flags);
    // A stop reported under WUNTRACED is returned too, but leaves reaped_ false, as the process
    // still exists.
    if (done == pid_ && (WIFEXITED(*status) || WIFSIGNALED(*status))) {
        reaped_ = true;
    }
    return done;
}
