#include "process_view.h"

#include <filesystem>
#include <sstream>
#include <system_error>

#include "scratch_files.h"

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
