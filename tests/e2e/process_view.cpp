#include "process_view.h"

#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string_view>
#include <system_error>

#include "scratch_files.h"
#include "whole_number.h"

namespace {

std::vector<pid_t> ThreadsOf(pid_t pid) {
    std::vector<pid_t> threads;
    // A process that ends while it is read has no more: what was read, no error.
    std::error_code gone;
    for (std::filesystem::directory_iterator entry("/proc/" + std::to_string(pid) + "/task", gone);
         !gone && entry != std::filesystem::directory_iterator(); entry.increment(gone)) {
        threads.push_back(static_cast<pid_t>(std::stol(entry->path().filename().string())));
    }
    return threads;
}

// The fields of a stat file after the command's name, which may hold spaces and parentheses:
// the state first.
std::vector<std::string> StatFields(const std::string& path) {
    const std::string stat = FileText(path);
    const auto close = stat.rfind(") ");
    std::istringstream words(close == std::string::npos ? "" : stat.substr(close + 2));
    std::vector<std::string> fields;
    for (std::string word; words >> word;) {
        fields.push_back(word);
    }
    return fields;
}

// -1 for a field that is missing or not a number.
long Field(const std::vector<std::string>& fields, std::size_t index) {
    return index < fields.size() ? WholeNumber<long>(fields[index]).value_or(-1) : -1;
}

// utime and stime (stat's 14th and 15th fields), in seconds.
double StatCpuSeconds(const std::string& path) {
    const auto fields = StatFields(path);
    if (fields.size() < 13) {
        return 0;
    }
    return double(Field(fields, 11) + Field(fields, 12)) / double(sysconf(_SC_CLK_TCK));
}

std::string ProcPath(pid_t pid, const char* file) {
    return "/proc/" + std::to_string(pid) + "/" + file;
}

std::vector<pid_t> LiveProcesses() {
    std::vector<pid_t> pids;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        // The processes' directories are named by their numbers; the rest are not numbers.
        const auto pid = WholeNumber<pid_t>(entry.path().filename().string());
        if (pid && StateOf(*pid) != 0 && StateOf(*pid) != 'Z') {
            pids.push_back(*pid);
        }
    }
    return pids;
}

}  // namespace

std::vector<pid_t> ChildrenOf(pid_t pid) {
    std::vector<pid_t> children;
    for (pid_t thread : ThreadsOf(pid)) {
        std::istringstream list(FileText("/proc/" + std::to_string(pid) + "/task/" +
                                         std::to_string(thread) + "/children"));
        for (pid_t child; list >> child;) {
            children.push_back(child);
        }
    }
    return children;
}

char StateOf(pid_t pid) {
    // "pid (name) state ...": the name may hold spaces and parentheses, the state follows the last.
    const std::string stat = FileText("/proc/" + std::to_string(pid) + "/stat");
    const auto end = stat.rfind(") ");
    return end == std::string::npos || end + 2 >= stat.size() ? '\0' : stat[end + 2];
}

std::vector<pid_t> ThreadsNamed(pid_t pid, const std::string& name) {
    std::vector<pid_t> named;
    for (pid_t thread : ThreadsOf(pid)) {
        const std::string comm =
            FileText("/proc/" + std::to_string(pid) + "/task/" + std::to_string(thread) + "/comm");
        if (comm == name + "\n") {
            named.push_back(thread);
        }
    }
    return named;
}

bool HaveProc() { return std::filesystem::exists("/proc/self/stat"); }

std::vector<pid_t> ProcessesOfSession(pid_t session) {
    std::vector<pid_t> pids;
    for (const pid_t pid : LiveProcesses()) {
        if (Field(StatFields(ProcPath(pid, "stat")), 3) == session) {  // stat's 6th field
            pids.push_back(pid);
        }
    }
    return pids;
}

std::vector<pid_t> WineProcessesServing(const std::string& winePrefix) {
    std::vector<pid_t> pids;
    const std::string marker = "WINEPREFIX=" + winePrefix + '\0';
    for (const pid_t pid : LiveProcesses()) {
        std::error_code error;
        const std::string exe =
            std::filesystem::read_symlink(ProcPath(pid, "exe"), error).filename();
        // Wine's own programs only: whoever started them may carry WINEPREFIX too.
        if (exe.starts_with("wine") &&
            ('\0' + FileText(ProcPath(pid, "environ"))).find(marker) != std::string::npos) {
            pids.push_back(pid);
        }
    }
    return pids;
}

long PeakResidentKiB(pid_t pid) {
    std::istringstream status(FileText(ProcPath(pid, "status")));
    for (std::string line; std::getline(status, line);) {
        constexpr std::string_view kField = "VmHWM:";
        if (line.starts_with(kField)) {
            long kib = -1;
            std::istringstream(line.substr(kField.size())) >> kib;
            return kib;
        }
    }
    return -1;
}

double CpuSeconds(pid_t pid) { return StatCpuSeconds(ProcPath(pid, "stat")); }

double OtherThreadsCpuSeconds(pid_t pid) {
    double seconds = 0;
    for (const pid_t thread : ThreadsOf(pid)) {
        if (thread != pid) {
            seconds += StatCpuSeconds(ProcPath(pid, "task/") + std::to_string(thread) + "/stat");
        }
    }
    return seconds;
}

PageFaults PageFaultsOf(pid_t pid) {
    const auto fields = StatFields(ProcPath(pid, "stat"));
    return {.minor = Field(fields, 7), .major = Field(fields, 9)};  // stat's 10th and 12th
}
