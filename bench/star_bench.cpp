// Measures star from the outside, as a person at the terminal feels it: the real binary in a
// pseudo-terminal of fixed size, driven with keys, every byte it writes timestamped.
// It reports figures and asserts nothing about time; it fails only when star misbehaves.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "screen_timeline.h"
#include "support/pty_child.h"

namespace {

using namespace std::chrono_literals;

constexpr int kRows = 25;
constexpr int kColumns = 80;
constexpr double kTickMs = 250.0;

[[noreturn]] void Misbehaved(const std::string& what) {
    std::fprintf(stderr, "star_bench: star misbehaved: %s\n", what.c_str());
    std::exit(1);
}

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

std::vector<std::string> Environment(const std::vector<std::string>& extra) {
    std::vector<std::string> env = {"TERM=xterm", "PATH=/usr/bin:/bin", "LANG=C.UTF-8"};
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

// A build of star and how it is started: the terminal build, or star.exe under Wine.
struct Program {
    std::string name;
    std::vector<std::string> command;
    std::vector<std::string> env;
    std::string winePrefix;  // empty for the terminal build
};

// A program in a pty, its output read into a timeline as it arrives.
struct Session {
    explicit Session(std::vector<std::string> argv, const std::vector<std::string>& env = {})
        : spawned(Clock::now()),
          child(PtyChildOptions{.argv = std::move(argv),
                                .env = Environment(env),
                                .rows = kRows,
                                .columns = kColumns,
                                .settings = TypicalUserSettings()}) {
        fcntl(child.Master(), F_SETFL, fcntl(child.Master(), F_GETFL) | O_NONBLOCK);
    }

    // Reads what arrives within `timeoutMs`; false when nothing did. Once `spin` is set it
    // spins rather than sleeps, so that its own wake-ups add nothing to the arrival times;
    // not before, as it would then take the CPU from the program starting beside it.
    bool Read(int timeoutMs) {
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        char buffer[4096];
        do {
            const ssize_t n = read(child.Master(), buffer, sizeof buffer);
            if (n > 0) {
                timeline.Feed({buffer, static_cast<std::size_t>(n)}, Clock::now());
                return true;
            }
            if (!spin || n == 0 || (errno != EAGAIN && errno != EINTR)) {
                pollfd fd{child.Master(), POLLIN, 0};
                poll(&fd, 1, spin ? 1 : timeoutMs);
            }
        } while (Clock::now() < deadline);
        return false;
    }

    void ReadUntil(const std::function<bool()>& done, const char* what,
                   Clock::duration timeout = 5s) {
        const auto deadline = Clock::now() + timeout;
        while (!done()) {
            if (Clock::now() > deadline) {
                Misbehaved(std::string("timed out waiting for ") + what);
            }
            Read(5);
        }
    }

    void ReadFor(Clock::duration duration) {
        const auto until = Clock::now() + duration;
        while (Clock::now() < until) {
            Read(1);
        }
    }

    Clock::time_point Type(const std::string& bytes) {
        const auto at = Clock::now();
        if (write(child.Master(), bytes.data(), bytes.size()) < 0) {
            Misbehaved("its terminal cannot be written to");
        }
        return at;
    }

    int Exit() {
        const int status = child.Wait(0, 5s, [this] { Read(5); });
        if (status == -1) {
            Misbehaved("it did not exit");
        }
        return status;
    }

    Clock::time_point spawned;
    PtyChild child;
    ScreenTimeline timeline;
    bool spin = false;
};

// After Esc: the pause prompt, a key, and star must then exit with 0.
void AnswerPause(Session& star) {
    star.ReadUntil([&] { return star.timeline.Text().find("Press any key") != std::string::npos; },
                   "the pause prompt after Esc");
    star.Type("k");
    const int status = star.Exit();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        Misbehaved("it ended with status " + std::to_string(status) + ", not exit code 0");
    }
}

void EndStar(Session& star) {
    star.Type("\x1b");
    AnswerPause(star);
}

struct Summary {
    double median = 0, p99 = 0, max = 0;
};

Summary Summarize(std::vector<double> values) {
    Summary s;
    if (values.empty()) {
        return s;
    }
    std::sort(values.begin(), values.end());
    const auto at = [&](double q) {
        const auto index = static_cast<std::size_t>(std::ceil(q * double(values.size()))) - 1;
        return values[std::min(index, values.size() - 1)];
    };
    s.median = values.size() % 2 ? values[values.size() / 2]
                                 : (values[values.size() / 2 - 1] + values[values.size() / 2]) / 2;
    s.p99 = at(0.99);
    s.max = values.back();
    return s;
}

std::string StarBinary() {
    if (const char* path = std::getenv("STAR_BINARY")) {
        return path;
    }
    return STAR_BINARY;
}

std::string ReadWhole(const std::string& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The processes a run of star is: those of its session (star, and under Wine its console),
// and under Wine every process serving its prefix (the Wine server, its services).
std::vector<pid_t> RunProcesses(pid_t star, const std::string& winePrefix) {
    std::vector<pid_t> pids;
    const std::string marker = "WINEPREFIX=" + winePrefix + '\0';
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        const pid_t pid = std::atoi(name.c_str());
        const std::string stat = ReadWhole("/proc/" + name + "/stat");
        std::istringstream fields(stat.substr(std::min(stat.size(), stat.rfind(')') + 2)));
        std::string state;
        pid_t parent = 0, group = 0, session = 0;
        fields >> state >> parent >> group >> session;
        const bool ofStar = star > 0 && session == star;
        // Wine's own programs only: the benchmark carries WINEPREFIX in its environment too.
        std::error_code error;
        const std::string exe =
            std::filesystem::read_symlink("/proc/" + name + "/exe", error).filename();
        const bool ofPrefix =
            !winePrefix.empty() && exe.starts_with("wine") &&
            (std::string(1, '\0') + ReadWhole("/proc/" + name + "/environ")).find(marker) !=
                std::string::npos;
        if (state != "Z" && (ofStar || ofPrefix)) {
            pids.push_back(pid);
        }
    }
    return pids;
}

long StatusField(pid_t pid, const char* field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(field, 0) == 0) {
            return std::atol(line.c_str() + std::strlen(field));
        }
    }
    return -1;
}

double CpuSeconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string skip;
    for (int i = 3; i < 14; ++i) {
        fields >> skip;
    }
    double user = 0, system = 0;
    fields >> user >> system;
    return (user + system) / double(sysconf(_SC_CLK_TCK));
}

struct StartUp {
    double starMs = 0, printfMs = 0;
    int runs = 0;
};

StartUp MeasureStartUp(const Program& program, int runs) {
    std::vector<double> star, printf;
    for (int i = 0; i < runs; ++i) {
        {
            Session p({"/usr/bin/printf", "*"});
            p.ReadUntil([&] { return !p.timeline.Stars().empty(); }, "printf's star");
            printf.push_back(Ms(p.timeline.Stars().front().at - p.spawned));
            p.Exit();
        }
        Session s(program.command, program.env);
        s.ReadUntil([&] { return !s.timeline.Stars().empty(); }, "the first star");
        star.push_back(Ms(s.timeline.Stars().front().at - s.spawned));
        if (s.timeline.Stars().front().cell != Cell{40, 12}) {
            Misbehaved("the first star is not at column 40, row 12");
        }
        EndStar(s);
    }
    return {Summarize(star).median, Summarize(printf).median, runs};
}

struct Steering {
    Summary periodError;       // |period - 250 ms|
    Summary arrowLatency;      // arrow written -> first star in the new direction
    int arrowsAtNextTick = 0;  // of them, acted on by the very next tick
    int arrows = 0;
    double escToNewlineMs = 0;
    double escTickStarLateMs = 0;  // how much later than its tick's start Esc's star came
    long peakRssKiB = 0;           // VmHWM summed over the run's processes
    int processes = 0;
    double cpuSecondsPerTick = 0;
    std::size_t ticks = 0;
};

Steering MeasureSteering(const Program& program, int ticks) {
    const std::vector<std::pair<std::string, Cell>> turns = {
        {"\x1b[C", {1, 0}}, {"\x1b[B", {0, 1}}, {"\x1b[D", {-1, 0}}, {"\x1b[A", {0, -1}}};
    std::map<pid_t, double> cpuBefore;  // of what serves a Wine prefix already
    for (const pid_t pid : RunProcesses(0, program.winePrefix)) {
        cpuBefore[pid] = CpuSeconds(pid);
    }
    Session star(program.command, program.env);
    const auto& stars = star.timeline.Stars();
    // The first tick begins as star starts up, among the start-up's own delays: the ticks
    // are measured from the second on.
    star.ReadUntil([&] { return stars.size() >= 3; }, "the first ticks");
    star.spin = true;
    const std::size_t firstMeasured = stars.size();

    struct Press {
        Clock::time_point at;
        Cell step;
    };
    // Keys are typed at varying points of a tick, as a person would type them.
    std::minstd_rand phases(42);
    const auto somewhereInTheTick = [&] { return std::chrono::milliseconds(phases() % 240); };
    std::vector<Press> presses;
    std::size_t turnAt = 0;
    while (stars.size() < firstMeasured + static_cast<std::size_t>(ticks) + 1) {
        if (stars.size() >= turnAt) {
            const auto& [key, step] = turns[presses.size() % turns.size()];
            star.ReadFor(somewhereInTheTick());
            presses.push_back({star.Type(key), step});
            turnAt = stars.size() + 8;  // a square of side 8 stays on the screen
        }
        star.ReadUntil([&, n = stars.size()] { return stars.size() > n; }, "the next tick", 2s);
    }

    Steering result;
    double cpuSeconds = 0;
    for (const pid_t pid : RunProcesses(star.child.Pid(), program.winePrefix)) {
        result.peakRssKiB += std::max(0L, StatusField(pid, "VmHWM:"));
        cpuSeconds += CpuSeconds(pid) - cpuBefore[pid];
        ++result.processes;
    }
    result.ticks = stars.size() - firstMeasured - 1;
    result.cpuSecondsPerTick = cpuSeconds / double(stars.size() - 1);

    std::vector<double> errors;
    for (std::size_t i = firstMeasured + 1; i < stars.size(); ++i) {
        errors.push_back(std::fabs(Ms(stars[i].at - stars[i - 1].at) - kTickMs));
    }
    result.periodError = Summarize(errors);

    std::vector<double> latencies;
    for (const auto& press : presses) {
        const auto next = std::find_if(stars.begin(), stars.end(),
                                       [&](const DrawnStar& s) { return s.at > press.at; });
        for (auto s = next; s != stars.end(); ++s) {
            const Cell step{s->cell.column - (s - 1)->cell.column, s->cell.row - (s - 1)->cell.row};
            if (step == press.step) {
                latencies.push_back(Ms(s->at - press.at));
                result.arrowsAtNextTick += s == next ? 1 : 0;
                break;
            }
        }
    }
    result.arrows = static_cast<int>(presses.size());
    if (latencies.size() != presses.size()) {
        Misbehaved("an arrow key never turned the star");
    }
    result.arrowLatency = Summarize(latencies);

    star.ReadUntil([&, n = stars.size()] { return stars.size() > n; }, "the next tick", 2s);
    star.ReadFor(somewhereInTheTick());
    const std::size_t starsBefore = stars.size();
    const auto esc = star.Type("\x1b");
    // The final newline is the last before the prompt: Wine's console moves the cursor down
    // with newlines too.
    star.ReadUntil([&] { return star.timeline.Text().find("Press any key") != std::string::npos; },
                   "the pause prompt after Esc");
    result.escToNewlineMs = Ms(star.timeline.Newlines().back() - esc);
    if (stars.size() > starsBefore) {
        const auto tickStart = stars[starsBefore - 1].at + std::chrono::milliseconds(250);
        result.escTickStarLateMs = Ms(stars[starsBefore].at - tickStart);
    }
    AnswerPause(star);
    return result;
}

std::optional<std::string> Strace() {
    for (const char* path : {"/usr/bin/strace", "/bin/strace"}) {
        if (access(path, X_OK) == 0) {
            return path;
        }
    }
    return std::nullopt;
}

// System calls of one run of `ticks` ticks, by name, as strace -c counts them.
std::map<std::string, long> CountSystemCalls(const std::string& strace, int ticks) {
    char path[] = "/tmp/star-bench-strace-XXXXXX";
    const int fd = mkstemp(path);
    close(fd);
    {
        Session star({strace, "-c", "-o", path, StarBinary()});
        const auto& stars = star.timeline.Stars();
        star.ReadUntil([&] { return !stars.empty(); }, "the first star under strace");
        star.Type("\x1b[C");
        star.ReadUntil([&] { return stars.size() >= static_cast<std::size_t>(ticks) + 1; },
                       "ticks under strace", std::chrono::seconds(ticks));
        EndStar(star);
    }
    std::map<std::string, long> calls;
    std::ifstream report(path);
    for (std::string line; std::getline(report, line);) {
        std::istringstream words(line);
        std::vector<std::string> fields;
        for (std::string word; words >> word;) {
            fields.push_back(word);
        }
        if (fields.size() >= 5 && std::isdigit(static_cast<unsigned char>(fields[0][0]))) {
            calls[fields.back()] = std::atol(fields[3].c_str());
        }
    }
    std::remove(path);
    return calls;
}

// System calls per tick, start and end taken out: the difference of a long and a short run.
std::map<std::string, double> SystemCallsPerTick(const std::string& strace) {
    constexpr int kShort = 6, kLong = 36;  // moving right, still inside the window
    const auto few = CountSystemCalls(strace, kShort);
    const auto many = CountSystemCalls(strace, kLong);
    std::map<std::string, double> perTick;
    for (const auto& [name, count] : many) {
        const auto before = few.find(name);
        const double extra = double(count - (before == few.end() ? 0 : before->second));
        if (name != "total" && std::fabs(extra) > 0.5) {
            perTick[name] = extra / (kLong - kShort);
        }
    }
    perTick["total"] = double(many.at("total") - few.at("total")) / (kLong - kShort);
    return perTick;
}

struct Figures {
    Program program;
    StartUp startUp;
    Steering steering;
};

void PrintJson(const std::vector<Figures>& all, const std::map<std::string, double>& perTick) {
    std::printf("{\n");
    for (const auto& [program, startUp, steering] : all) {
        std::printf("  \"%s\": {\n    \"ticks\": %zu,\n", program.name.c_str(), steering.ticks);
        std::printf(
            "    \"tick_period_error_ms\": {\"median\": %.4f, \"p99\": %.4f, \"max\": %.4f},\n",
            steering.periodError.median, steering.periodError.p99, steering.periodError.max);
        std::printf("    \"startup_ms\": {\"star\": %.3f, \"printf\": %.3f, \"runs\": %d},\n",
                    startUp.starMs, startUp.printfMs, startUp.runs);
        std::printf(
            "    \"arrow_latency_ms\": {\"median\": %.3f, \"max\": %.3f, \"count\": %d, "
            "\"at_next_tick\": %d},\n",
            steering.arrowLatency.median, steering.arrowLatency.max, steering.arrows,
            steering.arrowsAtNextTick);
        std::printf("    \"esc_to_newline_ms\": %.3f,\n", steering.escToNewlineMs);
        std::printf("    \"esc_tick_star_late_ms\": %.3f,\n", steering.escTickStarLateMs);
        std::printf("    \"peak_rss_kib\": %ld,\n", steering.peakRssKiB);
        std::printf("    \"processes\": %d,\n", steering.processes);
        std::printf("    \"cpu_seconds_per_tick\": %.4f\n  },\n", steering.cpuSecondsPerTick);
    }
    std::printf("  \"native_syscalls_per_tick\": {");
    const char* separator = "";
    for (const auto& [name, count] : perTick) {
        std::printf("%s\"%s\": %.2f", separator, name.c_str(), count);
        separator = ", ";
    }
    std::printf("}\n}\n");
}

void PrintTable(const std::vector<Figures>& all, const std::map<std::string, double>& perTick,
                bool strace) {
    std::printf("star, %dx%d pseudo-terminal, %zu ticks\n\n", kColumns, kRows,
                all.front().steering.ticks);
    std::printf("%-40s", "figure");
    for (const auto& figures : all) {
        std::printf(" %14s", figures.program.name.c_str());
    }
    std::printf("   %s\n", "goal / bound");
    const auto row = [&](const char* name, const std::function<std::string(const Figures&)>& value,
                         const char* goal) {
        std::printf("%-40s", name);
        for (const auto& figures : all) {
            std::printf(" %14s", value(figures).c_str());
        }
        std::printf("   %s\n", goal);
    };
    const auto ms = [](double v) {
        char text[32];
        std::snprintf(text, sizeof text, "%.3f ms", v);
        return std::string(text);
    };
    row(
        "tick period |error|, median",
        [&](const Figures& f) { return ms(f.steering.periodError.median); }, "<= 0.1 ms");
    row(
        "tick period |error|, 99th percentile",
        [&](const Figures& f) { return ms(f.steering.periodError.p99); }, "");
    row(
        "tick period |error|, max",
        [&](const Figures& f) { return ms(f.steering.periodError.max); }, "<= 1 ms");
    row(
        "start-up to first star, star (median)",
        [&](const Figures& f) { return ms(f.startUp.starMs); }, "");
    row(
        "start-up to first star, printf (median)",
        [&](const Figures& f) { return ms(f.startUp.printfMs); }, "star within 1 ms");
    row(
        "arrow to first star turned, median",
        [&](const Figures& f) { return ms(f.steering.arrowLatency.median); }, "");
    row(
        "arrow to first star turned, max",
        [&](const Figures& f) { return ms(f.steering.arrowLatency.max); }, "<= 1 tick (250 ms)");
    row(
        "arrows acted on at the next tick",
        [](const Figures& f) {
            return std::to_string(f.steering.arrowsAtNextTick) + "/" +
                   std::to_string(f.steering.arrows);
        },
        "all");
    row(
        "Esc to final newline", [&](const Figures& f) { return ms(f.steering.escToNewlineMs); },
        "<= 2 ticks + 2 ms (502 ms)");
    row(
        "Esc's tick: star later than tick start",
        [&](const Figures& f) { return ms(f.steering.escTickStarLateMs); },
        "the hold for a split sequence (50 ms), that tick only");
    row(
        "peak resident memory (VmHWM, summed)",
        [](const Figures& f) { return std::to_string(f.steering.peakRssKiB) + " KiB"; },
        "< 4096 KiB");
    row(
        "processes summed", [](const Figures& f) { return std::to_string(f.steering.processes); },
        "star's session; under Wine also its server and services");
    row(
        "CPU per tick, summed",
        [](const Figures& f) {
            char cpu[32];
            std::snprintf(cpu, sizeof cpu, "%.4f s", f.steering.cpuSecondsPerTick);
            return std::string(cpu);
        },
        "the wait is a busy loop by design: ~0.25 s");
    if (!strace) {
        std::printf("%-40s %14s   %s\n", "system calls per tick", "n/a", "strace not found");
        return;
    }
    for (const auto& [name, count] : perTick) {
        char value[32];
        std::snprintf(value, sizeof value, "%.2f", count);
        const std::string label = "system calls per tick: " + name;
        std::printf("%-40s %14s   %s\n", label.c_str(), value,
                    name == "total" ? "<= 5 (2 placements, 2 writes, 1 read); native only" : "");
    }
}

}  // namespace

int main(int argc, char** argv) {
    bool json = false;
    int ticks = 200;
    int runs = 11;
    std::string wineExe;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--json") {
            json = true;
        } else if (arg == "--ticks" && i + 1 < argc) {
            ticks = std::max(2, std::atoi(argv[++i]));
        } else if (arg == "--runs" && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--wine" && i + 1 < argc) {
            wineExe = argv[++i];
        } else {
            std::fprintf(stderr,
                         "usage: star_bench [--json] [--ticks N] [--runs N] [--wine star.exe]\n");
            return 2;
        }
    }
    signal(SIGPIPE, SIG_IGN);

    std::vector<Program> programs = {{.name = "native", .command = {StarBinary()}}};
    if (!wineExe.empty()) {
        const char* prefix = std::getenv("WINEPREFIX");
        if (prefix == nullptr || *prefix == '\0') {
            std::fprintf(stderr, "star_bench: --wine needs WINEPREFIX, a prefix made for it\n");
            return 2;
        }
        programs.push_back({.name = "Wine",
                            .command = {"/usr/bin/wine", wineExe},
                            .env = {std::string("WINEPREFIX=") + prefix, "WINEDEBUG=-all"},
                            .winePrefix = prefix});
    }
    std::vector<Figures> all;
    for (const auto& program : programs) {
        all.push_back({program, MeasureStartUp(program, runs), MeasureSteering(program, ticks)});
    }
    const auto strace = Strace();
    std::map<std::string, double> perTick;
    if (strace) {
        perTick = SystemCallsPerTick(*strace);
    }
    if (json) {
        PrintJson(all, perTick);
    } else {
        PrintTable(all, perTick, strace.has_value());
    }
    return 0;
}
