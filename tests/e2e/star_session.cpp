#include "star_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace {

void Check(bool ok, const char* what) {
    if (!ok) {
        throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
    }
}

}  // namespace

termios UserSettings() {
    termios settings{};
    cfmakeraw(&settings);
    settings.c_iflag = ICRNL | IXON | IUTF8;
    settings.c_oflag = OPOST | ONLCR;
    settings.c_cflag = CS8 | CREAD;
    settings.c_lflag = ISIG | ICANON | ECHO | ECHOE | ECHOK | ECHOCTL | ECHOKE | IEXTEN;
    settings.c_cc[VINTR] = 0x03;
    settings.c_cc[VQUIT] = 0x1c;
    settings.c_cc[VERASE] = 0x08;  // not the usual DEL
    settings.c_cc[VKILL] = 0x15;
    settings.c_cc[VEOF] = 0x04;
    settings.c_cc[VSUSP] = 0x1a;
    settings.c_cc[VMIN] = 1;
    settings.c_cc[VTIME] = 0;
    cfsetispeed(&settings, B38400);
    cfsetospeed(&settings, B38400);
    return settings;
}

bool SameSettings(const termios& a, const termios& b) {
    return std::memcmp(&a, &b, sizeof(termios)) == 0;
}

StarSession::StarSession(const SessionOptions& options) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(options.rows);
    size.ws_col = static_cast<unsigned short>(options.columns);
    termios settings = UserSettings();
    Check(openpty(&master_, &slave_, nullptr, &settings, &size) == 0, "openpty");
    if (options.separateOutputTerminal) {
        Check(openpty(&outputMaster_, &outputSlave_, nullptr, &settings, &size) == 0, "openpty");
    }
    Check(tcgetattr(slave_, &before_) == 0, "tcgetattr");

    vterm_ = vterm_new(options.rows, options.columns);
    vterm_set_utf8(vterm_, 1);
    screen_ = vterm_obtain_screen(vterm_);
    vterm_screen_reset(screen_, 1);
    for (const auto& line : options.screen) {
        const std::string text = line + "\r\n";
        vterm_input_write(vterm_, text.data(), text.size());
    }

    std::vector<std::string> envText = {"TERM=xterm", "PATH=/usr/bin:/bin", "LANG=C.UTF-8"};
    for (const auto& [name, value] : options.env) {
        envText.push_back(name + "=" + value);
    }
    std::vector<char*> env;
    for (auto& entry : envText) {
        env.push_back(entry.data());
    }
    env.push_back(nullptr);
    std::string binary = STAR_BINARY;
    char* argv[] = {binary.data(), nullptr};

    pid_ = fork();
    Check(pid_ >= 0, "fork");
    if (pid_ == 0) {
        setsid();
        ioctl(slave_, TIOCSCTTY, 0);
        dup2(slave_, STDIN_FILENO);
        dup2(outputSlave_ >= 0 ? outputSlave_ : slave_, STDOUT_FILENO);
        dup2(slave_, STDERR_FILENO);
        for (int fd : {master_, slave_, outputMaster_, outputSlave_}) {
            if (fd > STDERR_FILENO) {
                close(fd);
            }
        }
        execve(argv[0], argv, env.data());
        _exit(127);
    }
    if (outputSlave_ >= 0) {
        close(outputSlave_);  // lets the program's writes fail once its master is gone
        outputSlave_ = -1;
    }
}

StarSession::~StarSession() {
    if (pid_ > 0 && !reaped_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    for (int fd : {master_, slave_, outputMaster_}) {
        if (fd >= 0) {
            close(fd);
        }
    }
    vterm_free(vterm_);
}

void StarSession::Type(const std::string& bytes) {
    Check(write(master_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()),
          "write");
}

void StarSession::Signal(int number) { kill(pid_, number); }

void StarSession::Resize(int rows, int columns) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    ioctl(master_, TIOCSWINSZ, &size);  // the kernel tells the program with SIGWINCH
    vterm_set_size(vterm_, rows, columns);
}

void StarSession::BreakOutputTerminal() {
    close(outputMaster_);
    outputMaster_ = -1;
}

bool StarSession::ReadOutput(int timeoutMs) {
    const int screenFd = outputMaster_ >= 0 ? outputMaster_ : master_;
    pollfd fds[2] = {{screenFd, POLLIN, 0}, {master_, POLLIN, 0}};
    const nfds_t count = screenFd == master_ ? 1 : 2;
    if (poll(fds, count, timeoutMs) <= 0) {
        return false;
    }
    bool got = false;
    for (nfds_t i = 0; i < count; ++i) {
        if (fds[i].revents & POLLIN) {
            char buffer[4096];
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                vterm_input_write(vterm_, buffer, static_cast<size_t>(n));
                got = true;
            }
        }
    }
    return got;
}

bool StarSession::WaitFor(const std::function<bool()>& ready,
                          std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!ready()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        if (!ReadOutput(20)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    return true;
}

void StarSession::Pump(std::chrono::milliseconds duration) {
    WaitFor([] { return false; }, duration);
}

char StarSession::At(int column, int row) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row, column}, &cell);
    const uint32_t c = cell.chars[0];
    return c == 0 ? ' ' : c < 0x80 ? static_cast<char>(c) : '?';
}

std::string StarSession::Row(int row) const {
    int rows = 0;
    int columns = 0;
    vterm_get_size(vterm_, &rows, &columns);
    std::string text;
    for (int column = 0; column < columns; ++column) {
        text += At(column, row);
    }
    return text;
}

std::string StarSession::ScreenText() const {
    int rows = 0;
    int columns = 0;
    vterm_get_size(vterm_, &rows, &columns);
    std::string text;
    for (int row = 0; row < rows; ++row) {
        text += Row(row) + "\n";
    }
    return text;
}

std::pair<int, int> StarSession::FindStar() const {
    int rows = 0;
    int columns = 0;
    vterm_get_size(vterm_, &rows, &columns);
    for (int row = 0; row < rows; ++row) {
        if (const auto column = Row(row).find('*'); column != std::string::npos) {
            return {static_cast<int>(column), row};
        }
    }
    return {-1, -1};
}

int StarSession::RowStartingWith(const std::string& text) const {
    int rows = 0;
    int columns = 0;
    vterm_get_size(vterm_, &rows, &columns);
    for (int row = 0; row < rows; ++row) {
        if (Row(row).starts_with(text)) {
            return row;
        }
    }
    return -1;
}

termios StarSession::Settings() const {
    termios now{};
    tcgetattr(slave_, &now);
    return now;
}

int StarSession::Wait(int flags, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        const pid_t done = waitpid(pid_, &status, WNOHANG | flags);
        if (done == pid_) {
            if (WIFEXITED(status) || WIFSIGNALED(status)) {
                reaped_ = true;
                while (ReadOutput(0)) {
                }
            }
            return status;
        }
        ReadOutput(10);
    }
    return -1;
}

int StarSession::WaitForExit(std::chrono::milliseconds timeout) { return Wait(0, timeout); }

int StarSession::WaitForStop(std::chrono::milliseconds timeout) {
    return Wait(WUNTRACED, timeout);
}
