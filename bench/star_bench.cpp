// Measures star from outside, as a person at the terminal feels it: each build (star on glibc,
// the static star on musl, star.exe under Wine) in a pseudo-terminal beside the C program and
// star's C++ floor linked the same way, through the end-to-end tests' session library. A table
// of cases, each figure held to its goal in bench/goals.txt: --check fails the run on a miss,
// --json prints JSON (each Esc run too, which scripts/plot-esc draws), --case NAME --seed N
// runs one case again with the same phases.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iomanip>
#include <iostream>
#include <map>
#include <random>
#include <sstream>
#include <tuple>

#include "process_view.h"
#include "run_end.h"
#include "scratch_files.h"
#include "star_session.h"
#include "support/pty_open.h"
#include "tick_grid.h"
#include "whole_number.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }
Clock::duration FromMs(double ms) {
    return std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double, std::milli>(ms));
}
std::string Fixed(double value, int decimals) {
    std::ostringstream text;
    text << std::fixed << std::setprecision(decimals) << value;
    return text.str();
}
int Decimals(const std::string& unit) { return unit.empty() || unit == "KiB" ? 0 : 3; }
std::string LoadAverage() {
    std::istringstream words(FileText("/proc/loadavg"));
    std::string one, five, fifteen;
    words >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}
std::string Quoted(const std::string& text) {
    std::string quoted = "\"";
    for (const char c : text) {
        quoted += c == '"' || c == '\\' ? std::string{'\\', c} : std::string{c};
    }
    return quoted + '"';
}
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n == 0 ? 0 : n % 2 != 0 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}
double Worst(const std::vector<double>& values) {
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

std::map<std::string, double> gGoals;  // bench/goals.txt, by name
double Goal(const std::string& name) {
    const auto goal = gGoals.find(name);
    if (goal == gGoals.end()) {
        throw std::runtime_error("bench/goals.txt has no goal named " + name);
    }
    return goal->second;
}

struct Figure {
    std::string build, program, name;
    double value = 0;
    std::string unit, note;       // what qualifies the value
    std::optional<double> bound;  // held to at most this
    std::string goal;             // the bound as the table says it
};
std::vector<Figure> gFigures;
std::vector<std::string> gEscRuns;  // JSON records

void Add(Figure figure) { gFigures.push_back(std::move(figure)); }
// `figure` held to at most `bound` where `held`, the bound then said as `why`.
void Hold(bool held, Figure figure, double bound, const std::string& why) {
    if (held) {
        figure.bound = bound;
        figure.goal =
            "<= " + Fixed(bound, Decimals(figure.unit)) + " " + figure.unit + " (" + why + ")";
    }
    Add(std::move(figure));
}

// A program spawned as a shell starts one, in a pseudo-terminal of its own whose first star is
// what it is timed to: from the spawn, no fork of this large process before it.
class Spawned {
public:
    explicit Spawned(const ProgramUnderTest& program) : program_(program.command.front()) {
        winsize size{};
        size.ws_row = 25;
        size.ws_col = 80;
        termios settings = UserSettings();
        int slave = -1;
        if (openpty(&master_, &slave, nullptr, &settings, &size) != 0) {
            throw std::runtime_error("openpty failed");
        }
        fcntl(master_, F_SETFD, FD_CLOEXEC);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Opened by its path once the child leads a session of its own, so that it becomes its
        // controlling terminal, with the settings and size it keeps while the master is open;
        // not held here, so that the master reads the end of it when the program ends.
        const std::string path = TerminalPath(slave);
        close(slave);
        posix_spawn_file_actions_addopen(&actions, 0, path.c_str(), O_RDWR, 0);
        posix_spawn_file_actions_adddup2(&actions, 0, 1);
        posix_spawn_file_actions_adddup2(&actions, 0, 2);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
        std::vector<std::string> args = program.command;
        std::vector<std::string> env = {"TERM=xterm", "PATH=/usr/bin:/bin", "LANG=C.UTF-8"};
        env.insert(env.end(), program.env.begin(), program.env.end());
        std::vector<char*> argv, envp;
        for (auto [texts, pointers] : {std::pair{&args, &argv}, std::pair{&env, &envp}}) {
            for (auto& text : *texts) {
                pointers->push_back(text.data());
            }
            pointers->push_back(nullptr);
        }
        started = Clock::now();
        const int error =
            posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        if (error != 0) {
            throw std::runtime_error("cannot spawn " + args[0]);
        }
    }
    ~Spawned() {
        kill(-pid, SIGKILL);  // under Wine, every process of the session
        Wait();
        close(master_);
    }
    Spawned(const Spawned&) = delete;
    Spawned& operator=(const Spawned&) = delete;

    // When the first star was read.
    Clock::time_point ReadToStar() {
        std::string output;
        for (const auto deadline = Clock::now() + 20s; Clock::now() < deadline;) {
            pollfd fd{master_, POLLIN, 0};
            char buffer[4096];
            if (poll(&fd, 1, 100) <= 0) {
                continue;
            }
            const ssize_t n = read(master_, buffer, sizeof buffer);
            const auto at = Clock::now();
            if (n <= 0) {
                break;  // every end of its terminal closed: it has ended
            }
            output.append(buffer, static_cast<std::size_t>(n));
            if (output.find('*') != std::string::npos) {
                return at;
            }
        }
        throw std::runtime_error("no star from " + program_ + "; it wrote \"" + output + "\"");
    }
    void Wait() {
        if (pid > 0 && waitpid(pid, nullptr, 0) == pid) {
            pid = -1;
        }
    }

    pid_t pid = -1;
    Clock::time_point started;

private:
    std::string program_;
    int master_ = -1;
};

long SessionHwmKiB(pid_t session) {
    long kib = 0;
    for (const pid_t pid : ProcessesOfSession(session)) {
        kib += std::max(0L, PeakResidentKiB(pid));
    }
    return kib;
}

struct Build {
    std::string name;  // "native", "static", "Wine"
    ProgramUnderTest star, c, floor;
    bool held = true;  // false under Wine, whose console is not ours
};

void StartUp(const Build& build, int runs) {
    std::vector<const ProgramUnderTest*> programs{&build.star, &build.c};
    if (!build.floor.command.empty()) {
        programs.push_back(&build.floor);
    }
    std::vector<std::vector<double>> ms(programs.size()), kib(ms.size()), faults(ms.size());
    for (int run = 0; run < runs; ++run) {
        for (std::size_t k = 0; k < programs.size(); ++k) {
            const std::size_t i = (k + static_cast<std::size_t>(run)) % programs.size();
            Spawned spawned(*programs[i]);  // each goes first in turn
            ms[i].push_back(Ms(spawned.ReadToStar() - spawned.started));
            kib[i].push_back(double(SessionHwmKiB(spawned.pid)));
            faults[i].push_back(double(PageFaultsOf(spawned.pid).minor));
        }
    }
    const std::string n = "n=" + std::to_string(runs);
    for (std::size_t i = 0; i < programs.size(); ++i) {
        const std::string& of = programs[i]->name;
        const bool star = i == 0 && programs.size() == 3 && build.held;
        Hold(star, {build.name, of, "start-up, median", Median(ms[i]), "ms", n},
             Median(ms.back()) + Goal("start-up-over-floor"), "floor + goal");
        Add({build.name, of, "start-up, worst", Worst(ms[i]), "ms", n});
        Hold(star, {build.name, of, "VmHWM at the first star, median", Median(kib[i]), "KiB"},
             Median(kib.back()) + Goal("memory-over-floor"), "floor + goal");
        if (!programs[i]->wine) {
            Add({build.name, of, "minor page faults by the first star, median", Median(faults[i])});
        }
    }
}

// strace -f from the spawn up to the write of the first star: the calls by name.
void SystemCalls(const Build& build) {
    for (const ProgramUnderTest* program : {&build.star, &build.c, &build.floor}) {
        const ScratchDirectory scratch;
        ProgramUnderTest traced = *program;
        traced.command = {"/usr/bin/strace", "-f", "-o", scratch / "trace"};
        traced.command.insert(traced.command.end(), program->command.begin(),
                              program->command.end());
        {
            Spawned spawned(traced);
            spawned.ReadToStar();
            for (const pid_t child : ChildrenOf(spawned.pid)) {
                kill(child, SIGKILL);  // strace then writes out its trace and ends
            }
            spawned.Wait();
        }
        std::map<std::string, int> calls;
        int total = 0;
        std::istringstream trace(FileText(scratch / "trace"));
        for (std::string line; std::getline(trace, line);) {
            // "pid name(arguments) = result"; not "<... name resumed>", signals or exits
            const auto name = line.find_first_not_of(' ', line.find(' '));
            const auto open = line.find('(');
            if (name == std::string::npos || open == std::string::npos || open < name ||
                line.find_first_of(" <+-", name) < open) {
                continue;
            }
            ++total;
            ++calls[line.substr(name, open - name)];
            if (line.compare(name, 5, "write") == 0 && line.find('*') != std::string::npos) {
                break;
            }
        }
        std::vector<std::pair<int, std::string>> most;
        most.reserve(calls.size());
        for (const auto& [call, count] : calls) {
            most.emplace_back(-count, call);
        }
        std::sort(most.begin(), most.end());
        std::string note;
        for (const auto& [count, call] : most) {
            note += (note.empty() ? "" : " ") + call + " " + std::to_string(-count);
        }
        Add({build.name, program->name, "system calls to the first star", double(total), "", note});
    }
}

SessionOptions Over(const ProgramUnderTest& program, bool protocol) {
    return {.program = program,
            .answers = protocol ? ProtocolTerminal::Kind::Protocol
                                : ProtocolTerminal::Kind::WithoutProtocol};
}
void Expect(StarSession& star, bool ok, const std::string& what) {
    if (!ok) {
        throw std::runtime_error(what + "; " + RunState(star));
    }
}
void Expect(StarSession& star, const std::string& wrong) { Expect(star, wrong.empty(), wrong); }
void WaitForStars(StarSession& star, std::size_t count) {
    Expect(star, star.WaitFor([&] { return star.StarsDrawn().size() >= count; }, 10s),
           "fewer than " + std::to_string(count) + " stars in time");
}
// `count` phases of the tick, one drawn from each of `count` equal parts of it, in random order.
std::vector<double> Phases(std::size_t count, std::mt19937& random) {
    std::uniform_real_distribution<double> within(0.0, 1.0);
    std::vector<double> phases;
    for (std::size_t part = 0; part < count; ++part) {
        phases.push_back((double(part) + within(random)) * Goal("tick") / double(count));
    }
    std::shuffle(phases.begin(), phases.end(), random);
    return phases;
}
// The latest a key typed at `typed`, known to star `wait` later, may be seen acted on: the end
// of the tick in which it is known, `after` ticks more, and its way in and out.
Clock::time_point Deadline(const TickGrid& grid, Clock::time_point typed, double wait,
                           double after) {
    const double delivery = Goal("delivery");
    return grid.EndOf(typed + FromMs(wait + delivery)) + FromMs(after * Goal("tick") + delivery);
}

// `runs` runs of `ticks` ticks, an arrow typed every eight at a phase of its own, right and left
// in turn: the tick period's error in each, and each arrow to the star's turn.
void Ticks(const Build& build, int runs, int ticks, std::mt19937& random) {
    const auto tick = FromMs(Goal("tick"));
    std::vector<double> medians, worsts, turns, cpu;
    std::string each;
    std::size_t late = 0, arrows = 0;
    for (int run = 0; run < runs; ++run) {
        StarSession star(Over(build.star, false));
        const auto& stars = star.StarsDrawn();
        WaitForStars(star, 4);
        const std::size_t from = stars.size();
        const double cpuFrom = CpuSeconds(star.Pid());
        std::vector<std::pair<Clock::time_point, int>> presses;  // when, and which way
        for (const double phase : Phases(static_cast<std::size_t>(ticks / 8), random)) {
            WaitForStars(star, from + 8 * presses.size() + 1);
            star.ReadUntil(TickGrid(stars, stars.size() - 3, stars.size(), tick)
                               .NextAt(Clock::now() + 1ms, FromMs(phase)));
            presses.emplace_back(Clock::now(), presses.size() % 2 == 0 ? 1 : -1);
            star.Type(presses.back().second > 0 ? kRight : kLeft);
        }
        WaitForStars(star, from + static_cast<std::size_t>(ticks));
        cpu.push_back((CpuSeconds(star.Pid()) - cpuFrom) / double(stars.size() - from));
        std::vector<double> errors;
        for (std::size_t i = from; i < stars.size(); ++i) {
            errors.push_back(std::abs(Ms(stars[i].at - stars[i - 1].at - tick)));
        }
        medians.push_back(Median(errors));
        worsts.push_back(Worst(errors));
        each +=
            (each.empty() ? "" : " ") + Fixed(medians.back(), 3) + "/" + Fixed(worsts.back(), 3);
        const TickGrid grid(stars, from, stars.size(), tick);
        for (const auto& [at, way] : presses) {
            std::size_t turn = 1;
            while (turn < stars.size() &&
                   (stars[turn].at <= at || stars[turn].column - stars[turn - 1].column != way)) {
                ++turn;
            }
            Expect(star, turn < stars.size(), "an arrow never turned the star");
            turns.push_back(Ms(stars[turn].at - at));
            late += stars[turn].at > Deadline(grid, at, 0, Goal("arrow-after-known")) ? 1U : 0U;
            ++arrows;
        }
        Expect(star, EndAtThePause(star));
    }
    const std::string n = "runs' median/worst: " + each;
    Hold(build.held,
         {build.name, "star", "tick period |error|, median of runs' medians", Median(medians), "ms",
          n},
         Goal("tick-error-median"), "goal");
    Hold(build.held,
         {build.name, "star", "tick period |error|, median of runs' worsts", Median(worsts), "ms"},
         Goal("tick-error-worst"), "goal");
    Add({build.name, "star", "tick period |error|, worst of all", Worst(worsts), "ms"});
    Add({build.name, "star", "CPU per tick, median", Median(cpu), "s", "a busy loop, by design"});
    Add({build.name, "star", "arrow to the star's turn, median", Median(turns), "ms"});
    Add({build.name, "star", "arrow to the star's turn, worst", Worst(turns), "ms"});
    Hold(build.held,
         {build.name, "star", "arrows past the next tick", double(late), "",
          "of " + std::to_string(arrows)},
         0, "next tick + delivery");
}

// `runs` runs, each ended by Esc typed at a phase of its own.
void Esc(const Build& build, bool protocol, int runs, std::mt19937& random) {
    const auto tick = FromMs(Goal("tick"));
    const std::string terminal = protocol ? "protocol" : "plain";
    std::vector<double> toNewline;
    std::size_t late = 0, pushed = 0;
    double worstMargin = -1e9;
    for (const double phase : Phases(static_cast<std::size_t>(runs), random)) {
        StarSession star(Over(build.star, protocol));
        const auto& stars = star.StarsDrawn();
        WaitForStars(star, 4);
        const std::size_t before = stars.size();
        star.ReadUntil(
            TickGrid(stars, before - 3, before, tick).NextAt(Clock::now() + 1ms, FromMs(phase)));
        const auto esc = Clock::now();
        star.Type(star.Terminal().Esc());
        Expect(star, star.WaitFor([&] { return PausePromptShown(star); }, 5s),
               "no pause after Esc");
        const auto newline = star.ReadAt(star.Output().rfind('\n'));
        // The ticks by the stars before Esc and since: none comes before its tick starts.
        const TickGrid grid(stars, before - 3, stars.size(), tick);
        const auto deadline = Deadline(grid, esc, Goal("lone-esc"), Goal("esc-after-known"));
        toNewline.push_back(Ms(newline - esc));
        late += newline > deadline ? 1U : 0U;
        worstMargin = std::max(worstMargin, Ms(newline - deadline));
        pushed += star.Terminal().Pushes() > 0 ? 1U : 0U;
        gEscRuns.push_back("{\"build\": " + Quoted(build.name) + ", \"terminal\": " +
                           Quoted(terminal) + ", \"phase_ms\": " + Fixed(Ms(grid.Phase(esc)), 3) +
                           ", \"esc_to_newline_ms\": " + Fixed(toNewline.back(), 3) +
                           ", \"bound_ms\": " + Fixed(Ms(deadline - esc), 3) + "}");
        Expect(star, AnswerThePause(star));
    }
    const std::string over = " (" + terminal + " terminal)";
    const std::string note = protocol ? "protocol pushed in " + std::to_string(pushed) : "";
    Add({build.name, "star", "Esc to final newline" + over + ", median", Median(toNewline), "ms",
         note});
    Add({build.name, "star", "Esc to final newline" + over + ", worst", Worst(toNewline), "ms"});
    Hold(build.held,
         {build.name, "star", "Esc runs past their bound" + over, double(late), "",
          "of " + std::to_string(runs) + "; the latest " + Fixed(std::abs(worstMargin), 1) +
              (worstMargin > 0 ? " ms past it" : " ms within it")},
         0,
         "the rest of the tick in which Esc has stood " + Fixed(Goal("lone-esc"), 0) +
             " ms + one tick + delivery");
}

struct Options {
    bool json = false, check = false;
    std::string only;  // the start of the names of the cases to run
    std::uint32_t seed = std::random_device{}();
    int runs = 300;                          // start-up's, a fifth of them under Wine
    std::vector<std::string> statics, wine;  // STAR C CPP; STAR.EXE C.EXE CPP.EXE PREFIX
};

std::optional<Options> Parse(const std::vector<std::string>& args) {
    Options o;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::size_t left = args.size() - i - 1;
        if (args[i] == "--json" || args[i] == "--check") {
            (args[i] == "--json" ? o.json : o.check) = true;
        } else if (args[i] == "--case" && left >= 1) {
            o.only = args[++i];
        } else if ((args[i] == "--static" && left >= 3) || (args[i] == "--wine" && left >= 4)) {
            const std::size_t count = args[i] == "--wine" ? 4 : 3;
            const auto first = args.begin() + static_cast<std::ptrdiff_t>(i) + 1;
            (args[i] == "--wine" ? o.wine : o.statics)
                .assign(first, first + static_cast<std::ptrdiff_t>(count));
            i += count;
        } else if (args[i] == "--seed" && left >= 1 && WholeNumber<std::uint32_t>(args[i + 1])) {
            o.seed = *WholeNumber<std::uint32_t>(args[++i]);
        } else if (args[i] == "--runs" && left >= 1 && WholeNumber<int>(args[i + 1]) >= 5) {
            o.runs = *WholeNumber<int>(args[++i]);
        } else {
            return std::nullopt;
        }
    }
    return o;
}

std::mt19937 RandomFor(std::uint32_t seed, const std::string& name) {
    std::seed_seq sequence(name.begin(), name.end());
    std::uint32_t word = 0;
    sequence.generate(&word, &word + 1);
    return std::mt19937(seed ^ word);
}

void Print(const Options& options, const std::string& loadBefore) {
    const std::string load = "load average " + loadBefore + " to " + LoadAverage();
    const auto verdict = [](const Figure& f) {
        return !f.bound ? "" : f.value <= *f.bound ? "met" : "MISSED";
    };
    if (!options.json) {
        std::cout << "seed " << options.seed << "; " << load << "\n";
        for (const Figure& f : gFigures) {
            std::cout << std::left << std::setw(7) << f.build << std::setw(10) << f.program
                      << std::setw(50) << f.name << std::right << std::setw(10)
                      << Fixed(f.value, Decimals(f.unit)) << " " << std::left << std::setw(4)
                      << f.unit << verdict(f) << " " << f.goal
                      << (f.note.empty() ? "" : " [" + f.note + "]") << "\n";
        }
        return;
    }
    std::cout << "{\"seed\": " << options.seed << ", \"machine\": " << Quoted(load) << ",\n"
              << "  \"figures\": [\n";
    for (std::size_t i = 0; i < gFigures.size(); ++i) {
        const Figure& f = gFigures[i];
        std::cout << "    {\"build\": " << Quoted(f.build) << ", \"program\": " << Quoted(f.program)
                  << ", \"name\": " << Quoted(f.name) << ", \"value\": " << Fixed(f.value, 4)
                  << ", \"unit\": " << Quoted(f.unit)
                  << ", \"bound\": " << (f.bound ? Fixed(*f.bound, 4) : "null")
                  << ", \"verdict\": " << Quoted(verdict(f)) << ", \"note\": " << Quoted(f.note)
                  << "}" << (i + 1 < gFigures.size() ? ",\n" : "\n");
    }
    std::cout << "  ],\n  \"esc_runs\": [\n";
    for (std::size_t i = 0; i < gEscRuns.size(); ++i) {
        std::cout << "    " << gEscRuns[i] << (i + 1 < gEscRuns.size() ? ",\n" : "\n");
    }
    std::cout << "  ]\n}\n";
}

}  // namespace

int main(int argc, char** argv) {
    const auto parsed = Parse({argv + 1, argv + argc});
    if (!parsed) {
        std::cerr << "usage: star_bench [--check] [--json] [--case NAME] [--seed N] [--runs N]\n"
                     "  [--static STAR C CPP] [--wine STAR.EXE C.EXE CPP.EXE PREFIX]\n";
        return 2;
    }
    const Options& options = *parsed;
    std::istringstream goals(FileText(STAR_GOALS));
    for (std::string line; std::getline(goals, line);) {
        std::istringstream words(line);
        std::string name;
        double value = 0;
        if (!line.starts_with('#') && words >> name >> value) {
            gGoals[name] = value;
        }
    }
    std::vector<Build> builds{
        {"native", NativeStar(), {"C", {STAR_BASELINE}}, {"C++ floor", {STAR_FLOOR}}}};
    if (!options.statics.empty()) {
        const auto& s = options.statics;
        builds.push_back({"static", {"star", {s[0]}}, {"C", {s[1]}}, {"C++ floor", {s[2]}}});
    }
    if (!options.wine.empty()) {
        const auto& w = options.wine;
        builds.push_back(
            {"Wine", WineStar(w[0], w[3]), WineStar(w[1], w[3]), WineStar(w[2], w[3]), false});
        builds.back().c.name = "C";
        builds.back().floor.name = "C++ floor";
        StartWineServer();  // before any run, so that no run's time includes it
    }
    // Each case, the builds it measures, and how (5 runs of 64 ticks; 24 Esc runs): the static
    // star beside its baselines only; Wine's console has no protocol, its system calls are Wine's.
    using Measure = std::function<void(const Build&, std::mt19937&)>;
    const Options& o = options;
    const std::vector<std::tuple<std::string, std::string, Measure>> cases{
        {"start-up", "native static Wine",
         [&](const Build& b, auto&) { StartUp(b, b.held ? o.runs : o.runs / 5); }},
        {"system-calls", "native static", [](const Build& b, auto&) { SystemCalls(b); }},
        {"ticks", "native Wine", [&](const Build& b, auto& r) { Ticks(b, 5, 64, r); }},
        {"esc-plain", "native Wine", [&](const Build& b, auto& r) { Esc(b, false, 24, r); }},
        {"esc-protocol", "native", [&](const Build& b, auto& r) { Esc(b, true, 24, r); }},
    };
    const std::string loadBefore = LoadAverage();
    std::size_t ran = 0;
    for (Build& build : builds) {
        build.star.name = "star";
        for (const auto& [what, which, measure] : cases) {
            const std::string name = build.name + "/" + what;
            if (which.find(build.name) == std::string::npos || !name.starts_with(o.only)) {
                continue;
            }
            ++ran;
            try {
                std::mt19937 random = RandomFor(o.seed, name);
                measure(build, random);
            } catch (const std::exception& error) {
                std::cerr << "star_bench: case " << name << ": " << error.what()
                          << "\n  again: scripts/bench --case " << name << " --seed " << o.seed
                          << "\n";
                return 1;
            }
        }
    }
    if (ran == 0) {
        std::cerr << "star_bench: no case is named " << options.only << "\n";
        return 2;
    }
    Print(options, loadBefore);
    std::size_t missed = 0;
    for (const Figure& f : gFigures) {
        if (options.check && f.bound && f.value > *f.bound) {
            std::cerr << "star_bench: missed: " << f.build << " " << f.program << " " << f.name
                      << ": " << Fixed(f.value, 3) << " " << f.unit << ", goal " << f.goal << "\n";
            ++missed;
        }
    }
    return missed == 0 ? 0 : 1;
}
