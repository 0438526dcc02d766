#include "process_view.h"

#include <dirent.h>

#include <sstream>

#include "scratch_files.h"

namespace {

std::vector<pid_t> ThreadsOf(pid_t pid) {
    std::vector<pid_t> threads;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    if (DIR* directory = opendir(tasks.c_str())) {
        while (const dirent* entry = readdir(directory)) {
            if (entry->d_name[0] != '.') {
                threads.push_back(static_cast<pid_t>(std::stol(entry->d_name)));
            }
        }
        closedir(directory);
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
    return end == std::string::npos || end + 2 >= stat.size() ? 0 : stat[end + 2];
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
