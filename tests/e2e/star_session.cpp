/*
 * Runs a program on a pseudo-terminal and plays the person and the terminal around it. ReadOutput
 * does the central work: it polls the terminal, hands the bytes to Show, which updates the
 * libvterm screen and the log of output and times, and feeds the terminal model, whose replies
 * Answer queues and DeliverAnswers writes back when due. The waiting methods are loops around
 * ReadOutput, so the screen, the output and the answers advance only while a caller waits or
 * reads. The query methods look at what has been read so far and read nothing themselves.
 */
#include "star_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <stdexcept>
#include <thread>

// An empty variable counts as unset, so the built-in path is used then too.
std::string StarBinary() {
    // NOLINTNEXTLINE(concurrency-mt-unsafe): nothing in the tests changes their environment
    const char* other = std::getenv("STAR_E2E_BINARY");
    return other != nullptr && *other != '\0' ? other : STAR_BINARY;
}

termios UserSettings() {
    termios settings = TypicalUserSettings();
    settings.c_cc[VERASE] = 0x08;  // not the usual DEL
    return settings;
}

bool SameSettings(const termios& a, const termios& b) {
    // Field by field: the padding between them holds whatever the caller's memory held.
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && a.c_line == b.c_line &&
           std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 && cfgetispeed(&a) == cfgetispeed(&b) &&
           cfgetospeed(&a) == cfgetospeed(&b);
}

// The order matters: the screen is built, given its callbacks and filled with the earlier text
// before the child starts, so the child's first byte finds a finished screen.
StarSession::StarSession(const SessionOptions& options)
    : program_(options.program),
      terminal_(options.answers),
      answerDelay_(options.answerDelay),
      answerPieces_(options.answerPieces) {
    if (program_.wine) {
        StartWineServer();
    }
    vterm_ = vterm_new(options.rows, options.columns);
    vterm_set_utf8(vterm_, 1);
    // What libvterm would answer is dropped: the terminal model answers instead.
    vterm_output_set_callback(
        vterm_, [](const char*, size_t, void*) {}, nullptr);
    screen_ = vterm_obtain_screen(vterm_);
    // A glyph damages its own cell alone, as it is written; erasing and scrolling damage
    // wider areas, which hold no newly drawn star.
    static const VTermScreenCallbacks kCallbacks{.damage = [](VTermRect rect, void* user) {
        auto& session = *static_cast<StarSession*>(user);
        // libvterm stores the glyph before it reports the damage, so At already sees the new
        // character here. Testing the size first keeps out a star that is merely part of a larger
        // redrawn area.
        if (rect.end_row - rect.start_row == 1 && rect.end_col - rect.start_col == 1 &&
            session.At(rect.start_col, rect.start_row) == '*') {
            // The time is that of the read being shown, which Show sets before it feeds libvterm.
            // Stars that came in one read therefore share one time.
            session.starsDrawn_.push_back(
                {.at = session.showing_, .column = rect.start_col, .row = rect.start_row});
        }
        return 1;
    }};
    // libvterm keeps the pointer to the table and does not copy it, which is why the table is
    // static. It also keeps `this`, so a session must stay at its address.
    vterm_screen_set_callbacks(screen_, &kCallbacks, this);
    vterm_screen_reset(screen_, 1);
    for (const auto& line : options.screen) {
        // No line discipline stands between this text and libvterm, so the carriage return has to
        // be given: a line feed alone would start the next line in the column where the last one
        // ended.
        const std::string text = line + "\r\n";
        vterm_input_write(vterm_, text.data(), text.size());
    }
    // Without this the cursor stays on the row below the last line: after three short lines on 25
    // rows, that is row 3, counted from 0.
    if (options.homeCursor) {
        vterm_input_write(vterm_, "\x1b[H", 3);
    }
    starsDrawn_.clear();  // only what the program draws

    // The program's command follows the wrapper's words. With a wrapper of `/bin/sh -c 'exec
    // "$0"'` the shell takes the first word of the command as `$0`.
    std::vector<std::string> argv = options.wrapper;
    argv.insert(argv.end(), program_.command.begin(), program_.command.end());
    PtyChildOptions child{.argv = argv,
                          .env = {"TERM=xterm", "PATH=/usr/bin:/bin", "LANG=C.UTF-8"},
                          .rows = options.rows,
                          .columns = options.columns,
                          .settings = options.settings,
                          .separateOutputTerminal = options.separateOutputTerminal};
    child.env.insert(child.env.end(), program_.env.begin(), program_.env.end());
    // The sanitizers' options reach star too: where its reports go, above all, since a star
    // ended by a signal never reaches the exit at which they would fail it.
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS"}) {
        // NOLINTNEXTLINE(concurrency-mt-unsafe): nothing in the tests changes their environment
        if (const char* value = std::getenv(name); value != nullptr) {
            child.env.emplace_back(name).append("=").append(value);
        }
    }
    // The "=" is part of the match, so that removing TERM leaves an entry such as TERMINFO=...
    // alone.
    const auto remove = [&](const std::string& name) {
        std::erase_if(child.env,
                      [&](const std::string& entry) { return entry.starts_with(name + "="); });
    };
    // The old entry goes first, so a name appears once, with the caller's value. This runs after
    // the defaults, the program's own variables and the sanitizers' options, and so overrides all
    // three; a name that is also in envRemoved ends up absent.
    for (const auto& [name, value] : options.env) {
        remove(name);
        child.env.emplace_back(name).append("=").append(value);
    }
    for (const std::string& name : options.envRemoved) {
        remove(name);
    }
    // Taken before the child exists, so that no output can carry an earlier time.
    started_ = std::chrono::steady_clock::now();
    child_ = std::make_unique<PtyChild>(child);
    before_ = child_->SettingsAtStart();
}

StarSession::~StarSession() {
    // Under Wine, star is several processes, all in the session's own process group.
    if (child_ && program_.wine) {
        // A negative pid addresses the whole process group. It is done here, while child_ still
        // exists; the members are destroyed only after this body.
        kill(-child_->Pid(), SIGKILL);
    }
    // This frees the screen as well, since screen_ belongs to vterm_.
    vterm_free(vterm_);
}

// A short write throws just as a failed one does, so a test never goes on with half a key sequence
// typed.
void StarSession::Type(const std::string& bytes) {
    if (write(child_->Master(), bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
        throw std::runtime_error("cannot type into the terminal");
    }
}

// Reaches only the process that was started. A wrapper that does not `exec` the program gets the
// signal itself.
void StarSession::Signal(int number) { kill(child_->Pid(), number); }

void StarSession::Resize(int rows, int columns) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    ioctl(child_->Master(), TIOCSWINSZ, &size);  // the kernel tells the program with SIGWINCH
    // Nothing is read between the two steps, so output drawn for the new size meets a screen that
    // already has it.
    vterm_set_size(vterm_, rows, columns);
}

void StarSession::BreakOutputTerminal() { child_->CloseOutputMaster(); }

void StarSession::LeaveTerminalNonBlocking() {
    // The program's descriptors were duplicated from this one: they share its flags.
    const int slave = child_->Slave();
    // The flags are read first and written back with one added, because F_SETFL replaces the whole
    // set.
    fcntl(slave, F_SETFL, fcntl(slave, F_GETFL) | O_NONBLOCK);
}

void StarSession::HangUp() { child_->CloseMaster(); }

// Only the front of the queue is looked at, so an answer waits behind any queued before it, even
// if its own time has come. With answers due at 5 ms and 8 ms and the clock at 6 ms, the first is
// written and 2 is returned.
int StarSession::DeliverAnswers() {
    const auto now = std::chrono::steady_clock::now();
    while (!answersDue_.empty() && answersDue_.front().first <= now) {
        const std::string& answer = answersDue_.front().second;
        // Where star wrote its question: the terminal answers on its own input.
        if (write(child_->ScreenMaster(), answer.data(), answer.size()) < 0) {
            answersDue_.clear();  // the terminal is gone
            break;
        }
        answersDue_.pop_front();
        answerTimes_.push_back(std::chrono::steady_clock::now());
    }
    if (answersDue_.empty()) {
        return -1;
    }
    const auto left = answersDue_.front().first - now;
    // Rounded up, so that poll does not wake before the answer is due: 0.4 ms left gives 1, where
    // 0 would make the caller spin.
    return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
}

// With pieces configured, the model's own answer and answerDelay_ go unused, and only the first
// question of the session is answered.
void StarSession::Answer(std::string answers) {
    const auto now = std::chrono::steady_clock::now();
    if (answerPieces_.empty()) {
        answersDue_.emplace_back(now + answerDelay_, std::move(answers));
        return;
    }
    // The question may come in more than one read: its pieces are arranged once.
    if (!piecesArranged_) {
        piecesArranged_ = true;
        for (const AnswerPiece& piece : answerPieces_) {
            answersDue_.emplace_back(now + piece.after, piece.bytes);
        }
    }
}

// One step of reading: writes due answers, waits once, and reads at most one buffer from each
// terminal. The wait is cut short for the next answer, so false can come before timeoutMs has
// passed; the looping callers check the clock themselves.
bool StarSession::ReadOutput(int timeoutMs) {
    const int screenFd = child_->ScreenMaster();
    const int master = child_->Master();
    pollfd fds[2] = {{screenFd, POLLIN, 0}, {master, POLLIN, 0}};
    // Without a separate output terminal both descriptors are the same one, and polling it twice
    // would lead to a second read that may find nothing left.
    const nfds_t count = screenFd == master ? 1 : 2;
    if (const int next = DeliverAnswers(); next >= 0 && next < timeoutMs) {
        timeoutMs = next;
    }
    const int ready = poll(fds, count, timeoutMs);
    if (ready <= 0) {
        pollFailed_ = ready < 0;
        // The wait may have ended just because an answer fell due.
        DeliverAnswers();
        return false;
    }
    bool got = false;
    for (nfds_t i = 0; i < count; ++i) {
        if (fds[i].revents & POLLIN) {
            char buffer[4096];
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                Show(buffer, static_cast<std::size_t>(n), std::chrono::steady_clock::now());
                got = true;
                // Bytes from the other terminal are shown and logged, but the model does not see
                // them, so they can raise no answer.
                if (fds[i].fd != screenFd) {
                    continue;
                }
                if (std::string answers = terminal_.Feed({buffer, static_cast<std::size_t>(n)});
                    !answers.empty()) {
                    Answer(std::move(answers));
                }
            }
        }
    }
    // With no delay, an answer queued just above goes out now and not at the next call.
    DeliverAnswers();
    // Woken with nothing to read: the terminal hung up, and the next poll wakes at once too.
    pollFailed_ = !got;
    return got;
}

void StarSession::Show(const char* bytes, std::size_t count,
                       std::chrono::steady_clock::time_point at) {
    // Must come before the bytes are fed: the damage callback runs inside vterm_input_write and
    // stamps its stars with this.
    showing_ = at;
    vterm_input_write(vterm_, bytes, count);
    output_.append(bytes, count);
    // The end offset is stored after the append. Reads of 10 and then 5 bytes give entries 10 and
    // 15, a rising order that ReadAt's binary search needs.
    reads_.emplace_back(output_.size(), at);
}

std::chrono::steady_clock::time_point StarSession::ReadAt(std::size_t offset) const {
    // Finds the first read that ends beyond the offset. With ends 10 and 15, offset 9 belongs to
    // the first read, 10 to the second, and 15 to none.
    const auto read =
        std::upper_bound(reads_.begin(), reads_.end(), offset,
                         [](std::size_t at, const auto& entry) { return at < entry.first; });
    return read == reads_.end() ? started_ : read->second;
}

// The limit counts raw bytes, so the escaped text can be longer. A backslash is itself written as
// \x5c, so that it cannot be mistaken for the start of an escape.
std::string StarSession::OutputTail(std::size_t bytes) const {
    const std::size_t from = output_.size() > bytes ? output_.size() - bytes : 0;
    std::string shown;
    for (const char c : std::string_view(output_).substr(from)) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7f && c != '\\') {
            shown += c;
        } else if (c == '\n') {
            shown += "\\n";
        } else if (c == '\r') {
            shown += "\\r";
        } else {
            constexpr const char* kHexDigits = "0123456789abcdef";
            shown += "\\x";
            shown += kHexDigits[byte >> 4];
            shown += kHexDigits[byte & 0xf];
        }
    }
    return shown;
}

// The condition is tested before the clock, so one that already holds succeeds even with a zero
// time-out. Each wait lasts 20 ms at most, because a condition such as a process's state can
// change without any output to wake poll. The lower bound of 0 matters too: the deadline may pass
// between the two clock readings, and poll takes a negative time-out as endless.
bool StarSession::WaitFor(const std::function<bool()>& ready, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!ready()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // Not a sleep after a wait that found nothing: output read after it would be stamped
        // late. Only where the terminal wakes poll with nothing to read.
        if (!ReadOutput(static_cast<int>(std::clamp<std::int64_t>(left.count(), 0, 20))) &&
            pollFailed_) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    return true;
}

// Unlike WaitFor it has no condition to test again, so each wait may last for all the time left.
void StarSession::ReadUntil(std::chrono::steady_clock::time_point until) {
    for (auto now = std::chrono::steady_clock::now(); now < until;
         now = std::chrono::steady_clock::now()) {
        // Rounded up, so that a wait shorter than a millisecond still blocks.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - now);
        if (!ReadOutput(static_cast<int>(left.count())) && pollFailed_) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
}

void StarSession::Pump(std::chrono::milliseconds duration) {
    // The condition never holds, so WaitFor reads until its time-out.
    WaitFor([] { return false; }, duration);
}

bool StarSession::ReadSome(std::chrono::milliseconds timeout) {
    return ReadOutput(static_cast<int>(timeout.count()));
}

// Gives exactly one character per cell: a blank for an empty cell, '?' for anything beyond ASCII.
// Thus an index into Row's text is a column, which FindStar relies on. Off the screen libvterm
// leaves the cell as it was, zeroed here, and the result is a blank.
char StarSession::At(int column, int row) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row, column}, &cell);
    const uint32_t c = cell.chars[0];
    return c == 0 ? ' ' : c < 0x80 ? static_cast<char>(c) : '?';
}

// The text has the full width of the screen, trailing blanks included.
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

// Differs from ReadAt only for a byte that has not come: the result is then later than any real
// time, not the session's start.
std::chrono::steady_clock::time_point StarSession::ArrivalOf(std::size_t offset) const {
    return offset < output_.size() ? ReadAt(offset) : std::chrono::steady_clock::time_point::max();
}

bool StarSession::StarDrawnAt(int column, int row) const {
    return std::any_of(starsDrawn_.begin(), starsDrawn_.end(), [&](const DrawnStar& drawn) {
        return drawn.column == column && drawn.row == row;
    });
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
    // Read between a tick's eraser and its star, the screen shows none: the star is where it
    // was last drawn until the next one comes.
    if (!starsDrawn_.empty()) {
        return {starsDrawn_.back().column, starsDrawn_.back().row};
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
    tcgetattr(child_->Slave(), &now);
    return now;
}

int StarSession::UnreadInput() const {
    int unread = 0;
    ioctl(child_->Slave(), FIONREAD, &unread);
    return unread;
}

int StarSession::WaitForExit(std::chrono::milliseconds timeout) {
    // Output is read while waiting, so that the program does not block on a full terminal and
    // still gets its answers.
    const int status = child_->Wait(0, timeout, [this] { ReadOutput(10); });
    // Collects what was written just before the end, until a read finds nothing more.
    while (ReadOutput(0)) {
    }
    return status;
}

// WUNTRACED adds stops to what is reported; a program that ends instead still gives its exit
// status here. Output left over is not drained, as it is in WaitForExit.
int StarSession::WaitForStop(std::chrono::milliseconds timeout) {
    return child_->Wait(WUNTRACED, timeout, [this] { ReadOutput(10); });
}

// Stops at the first attempt that holds; with no tries allowed the result is false and `attempt`
// is not run.
bool UntilTimingHeld(int tries, const std::function<bool()>& attempt) {
    for (int i = 0; i < tries; ++i) {
        if (attempt()) {
            return true;
        }
    }
    return false;
}

std::string StatusText(int status) {
    // Tested first because -1 is no wait status, and the macros below would read a meaning into
    // its bits.
    if (status == -1) {
        return "still running";
    }
    if (WIFEXITED(status)) {
        return "exit status " + std::to_string(WEXITSTATUS(status));
    }
    const bool stopped = WIFSTOPPED(status);
    const int number = stopped ? WSTOPSIG(status) : WTERMSIG(status);
    // sigdescr_np, unlike strsignal, is safe beside other threads.
    const char* name = sigdescr_np(number);
    // The "?" stands in where the C library has no description, as for the real-time signals.
    return std::string(stopped ? "stopped" : "killed") + " by signal " + std::to_string(number) +
           " (" + (name != nullptr ? name : "?") + ")";
}
