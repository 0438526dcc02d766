/*
 * Reads what the kernel tells of running processes from the text files under /proc: which belong
 * to a run, their CPU time and their peak memory. Processes and threads share one stat format, so
 * both go through StatFields and StatCpuSeconds. A process may end between being listed and being
 * read, so missing fields count as zero or no match.
 */
#include "process_stats.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "scratch_files.h"

namespace {

// The fields of a stat file after the command's name, which may hold spaces: the state first.
std::vector<std::string> StatFields(const std::string& path) {
    const std::string stat = FileText(path);
    // The last parenthesis, since the name may hold some itself: "42 (a) b) S 1" gives "S" and
    // "1". Text without one gives no fields.
    const auto close = stat.rfind(')');
    std::istringstream words(close == std::string::npos ? "" : stat.substr(close + 2));
    std::vector<std::string> fields;
    for (std::string word; words >> word;) {
        fields.push_back(word);
    }
    return fields;
}

// utime and stime, the 14th and 15th fields of stat, in seconds.
double StatCpuSeconds(const std::string& path) {
    // The first field kept is stat's third, so the 14th and 15th are at 11 and 12.
    const auto fields = StatFields(path);
    if (fields.size() < 13) {
        return 0;
    }
    return double(std::atol(fields[11].c_str()) + std::atol(fields[12].c_str())) /
           double(sysconf(_SC_CLK_TCK));
}

}  // namespace

// To be asked before RunProcesses, whose walk over /proc throws if the directory is not there.
bool HaveProc() { return std::filesystem::exists("/proc/self/stat"); }

std::vector<pid_t> RunProcesses(pid_t session, const std::string& winePrefix) {
    std::vector<pid_t> pids;
    // The closing null keeps /tmp/a from matching /tmp/ab; the null put before the environment
    // below lets its first variable match too.
    const std::string marker = "WINEPREFIX=" + winePrefix + '\0';
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        const auto fields = StatFields("/proc/" + name + "/stat");
        // Field 3 is the session's id. A zombie has already exited and only waits to be reaped.
        if (fields.size() < 4 || fields[0] == "Z") {
            continue;
        }
        const bool ofSession = session > 0 && std::atoi(fields[3].c_str()) == session;
        // Wine's own programs only: the benchmark carries WINEPREFIX in its environment too.
        std::error_code error;
        // With `error` passed, a link that cannot be read gives an empty name, which matches no
        // Wine program, instead of throwing.
        const std::string exe =
            std::filesystem::read_symlink("/proc/" + name + "/exe", error).filename();
        const bool ofPrefix =
            !winePrefix.empty() && exe.starts_with("wine") &&
            ('\0' + FileText("/proc/" + name + "/environ")).find(marker) != std::string::npos;
        if (ofSession || ofPrefix) {
            pids.push_back(std::atoi(name.c_str()));
        }
    }
    return pids;
}

long PeakResidentKiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmHWM:")) {
            // atol skips the blanks and stops at the unit: "VmHWM:  5120 kB" gives 5120.
            return std::atol(line.c_str() + std::strlen("VmHWM:"));
        }
    }
    return -1;
}

double CpuSeconds(pid_t pid) { return StatCpuSeconds("/proc/" + std::to_string(pid) + "/stat"); }

double OtherThreadsCpuSeconds(pid_t pid) {
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    double seconds = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(tasks, error)) {
        // The main thread's id is the process's own, so it is the one left out.
        if (entry.path().filename() != std::to_string(pid)) {
            seconds += StatCpuSeconds(entry.path().string() + "/stat");
        }
    }
    return seconds;
}
