// A bash with job control that runs `script`, star's path as its $0, as the wrapper of a
// StarSession. Interactive, it puts its own settings back whenever a job stops, as a user's
// shell does; not interactive, it leaves them as the job left them, which shows what star put
// back itself.
#pragma once

#include <string>
#include <vector>

inline std::vector<std::string> JobControlShell(bool interactive, const std::string& script) {
    if (interactive) {
        return {"/bin/bash", "--norc", "--noprofile", "-i", "-c", script};
    }
    return {"/bin/bash", "--norc", "--noprofile", "-c", "set -m; " + script};
}
