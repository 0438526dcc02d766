// The real `star` binary in a pseudo-terminal, its screen read back through libvterm: what
// a person at the terminal would see, and the terminal's settings as the program left them.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "program_under_test.h"
#include "steering/star_constants.h"
#include "support/protocol_terminal.h"
#include "support/pty_child.h"

struct VTerm;
struct VTermScreen;

// A piece of what the terminal answers star's question with, written this long after the
// question came: answers split, joined or reordered as a slow or odd link delivers them.
struct AnswerPiece {
    std::chrono::milliseconds after;
    std::string bytes;
};

// The settings a user might have: a little off the defaults, so that restoring them is seen.
termios UserSettings();

// A star the program drew, as the screen took it: when its byte was read, and its cell.
struct DrawnStar {
    std::chrono::steady_clock::time_point at;
    int column = 0;
    int row = 0;
};

struct SessionOptions {
    int rows = 25;
    int columns = 80;
    std::vector<std::string> screen;         // on the screen before star starts
    std::map<std::string, std::string> env;  // added to a plain environment, or replacing
    std::vector<std::string> envRemoved;     // names taken out of it
    bool separateOutputTerminal = false;     // standard output on a terminal of its own
    // A command that starts star, given star's path as its last argument: a shell that
    // changes what star inherits, say.
    std::vector<std::string> wrapper;
    bool homeCursor = false;            // the cursor at the top left once the screen is drawn
    termios settings = UserSettings();  // the terminal's, before star starts
    ProgramUnderTest program = NativeStar();
    // How the terminal answers what star asks it (support/protocol_terminal.h), and how long
    // after each question its answers come: a slow link. libvterm's own answers are dropped,
    // so that one terminal answers, once.
    ProtocolTerminal::Kind answers = ProtocolTerminal::Kind::WithoutProtocol;
    std::chrono::milliseconds answerDelay{0};
    // Where not empty, the terminal answers star's question with these pieces instead (in
    // order of `after`), still keeping the flags star pushes and pops.
    std::vector<AnswerPiece> answerPieces;
};

class StarSession {
public:
    explicit StarSession(const SessionOptions& options = {});
    ~StarSession();
    StarSession(const StarSession&) = delete;
    StarSession& operator=(const StarSession&) = delete;

    void Type(const std::string& bytes);
    void Signal(int number);
    void Resize(int rows, int columns);
    // Makes standard output's terminal fail every write from now on.
    void BreakOutputTerminal();
    // Sets O_NONBLOCK on the terminal, as another program sharing it may leave it.
    void LeaveTerminalNonBlocking();
    // Closes the terminal's master side, as a terminal window closed: it hangs up.
    void HangUp();

    // Reads the program's output into the screen until `ready` holds; false on time-out.
    bool WaitFor(const std::function<bool()>& ready,
                 std::chrono::milliseconds timeout = std::chrono::seconds(30));
    // Reads output until the terminal model's keyboard protocol depth is `depth`; false on
    // time-out. What a process wrote just before it ended or stopped may reach the model after
    // its state has changed: a check of the model after a process state waits so.
    bool WaitForDepth(std::size_t depth,
                      std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
        return WaitFor([this, depth] { return terminal_.Depth() == depth; }, timeout);
    }
    // Reads output for a while, whatever comes.
    void Pump(std::chrono::milliseconds duration);
    // Waits up to `timeout` for output and reads what has come; false when nothing did.
    bool ReadSome(std::chrono::milliseconds timeout);
    // Reads whatever comes until `until`.
    void ReadUntil(std::chrono::steady_clock::time_point until);

    char At(int column, int row) const;
    std::string Row(int row) const;
    std::string ScreenText() const;  // rows joined with '\n'
    // Every byte the program has written so far, as the terminal gave it to the screen.
    const std::string& Output() const { return output_; }
    // When the byte at `offset` of Output() was read; the session's start for none.
    std::chrono::steady_clock::time_point ReadAt(std::size_t offset) const;
    // The last `bytes` of Output(), control characters shown as \x1b and the like: for a
    // message that says what the program wrote before it went wrong.
    std::string OutputTail(std::size_t bytes = 240) const;
    // Every star drawn so far, in order: each '*' the screen put into a cell, as it came.
    const std::vector<DrawnStar>& StarsDrawn() const { return starsDrawn_; }
    // Just before the program was started.
    std::chrono::steady_clock::time_point Started() const { return started_; }
    bool StarAt(int column, int row) const { return At(column, row) == '*'; }
    // When the output byte at `offset` came; time_point::max() while it has not.
    std::chrono::steady_clock::time_point ArrivalOf(std::size_t offset) const;
    // When each answer, or answer piece, was written to star, in order.
    const std::vector<std::chrono::steady_clock::time_point>& AnswerTimes() const {
        return answerTimes_;
    }
    // Answers still to be written.
    std::size_t AnswersDue() const { return answersDue_.size(); }
    bool StarAtStart() const { return StarAt(star::kStartColumn, star::kStartRow); }
    // Reads output until the first star is drawn where a run starts; false on time-out.
    bool WaitForStart(std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
        return WaitForStarAt(star::kStartColumn, star::kStartRow, timeout);
    }
    // Whether a star has been drawn in the cell, in this run.
    bool StarDrawnAt(int column, int row) const;
    // Reads output until a star has been drawn in the cell, or shows there; false on time-out.
    // The star moves on each tick, and a test that reads late, as a busy machine leaves it,
    // may read the star and its eraser in one go: the screen after that read never shows the
    // cell the star passed.
    bool WaitForStarAt(int column, int row,
                       std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
        return WaitFor([=, this] { return StarAt(column, row) || StarDrawnAt(column, row); },
                       timeout);
    }
    // The cell of the first star from the top; where none shows (between a tick's eraser and
    // its star), the cell of the star drawn last; (-1, -1) before any.
    std::pair<int, int> FindStar() const;
    // The row that begins with `text`, or -1.
    int RowStartingWith(const std::string& text) const;

    // The settings of the terminal the program reads from, as they are now.
    termios Settings() const;
    const termios& SettingsBefore() const { return before_; }
    // The bytes typed, or answered, that the program has not read yet.
    int UnreadInput() const;

    const ProgramUnderTest& Program() const { return program_; }
    // The terminal's side of the keyboard protocol, as far as the output read so far goes.
    const ProtocolTerminal& Terminal() const { return terminal_; }
    // The process started: star, or the wrapper that starts it.
    pid_t Pid() const { return child_->Pid(); }

    // Waits for the program to end or stop; the wait status, or -1 on time-out.
    int WaitForExit(std::chrono::milliseconds timeout = std::chrono::seconds(30));
    int WaitForStop(std::chrono::milliseconds timeout = std::chrono::seconds(30));

private:
    bool ReadOutput(int timeoutMs);
    // Feeds the screen bytes read at `at`.
    void Show(const char* bytes, std::size_t count, std::chrono::steady_clock::time_point at);
    // Writes the answers whose time has come; the milliseconds until the next, or -1.
    int DeliverAnswers();
    // Arranges what the terminal answers to a question it has just read.
    void Answer(std::string answers);

    ProgramUnderTest program_;
    std::unique_ptr<PtyChild> child_;
    termios before_{};
    VTerm* vterm_ = nullptr;
    VTermScreen* screen_ = nullptr;
    std::string output_;
    // Where each read ended in output_, and when it was read.
    std::vector<std::pair<std::size_t, std::chrono::steady_clock::time_point>> reads_;
    std::vector<DrawnStar> starsDrawn_;
    std::chrono::steady_clock::time_point started_;
    std::chrono::steady_clock::time_point showing_;  // when the bytes on their way in were read
    bool pollFailed_ = false;  // the last poll woke for the terminal but nothing could be read
    ProtocolTerminal terminal_;
    std::chrono::milliseconds answerDelay_;
    std::deque<std::pair<std::chrono::steady_clock::time_point, std::string>> answersDue_;
    std::vector<AnswerPiece> answerPieces_;
    bool piecesArranged_ = false;
    std::vector<std::chrono::steady_clock::time_point> answerTimes_;
};

// The star binary under test: $STAR_E2E_BINARY when set (another build of it), else the one
// built beside these tests.
std::string StarBinary();

bool SameSettings(const termios& a, const termios& b);

// A wait status as words: "exit status 1", "killed by signal 11 (Segmentation fault)",
// "stopped by signal 19 (...)", or "still running" for -1.
std::string StatusText(int status);

// Runs `attempt` until one got the timing it depends on, `tries` times at most: an attempt
// returns false when the machine stretched a moment it needed (a gap typed too wide, a run
// too slow for the case), so that what it saw tells nothing. Whether one attempt held.
bool UntilTimingHeld(int tries, const std::function<bool()>& attempt);

inline const std::string kDown = "\x1b[B";
inline const std::string kRight = "\x1b[C";
inline const std::string kLeft = "\x1b[D";
inline const std::string kEsc = "\x1b";
inline const std::string kPausePrompt = "Press any key to continue . . . ";
