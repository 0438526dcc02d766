/*
 * Reads files whole and keeps a temporary directory that lasts as long as its object, where
 * scripts can be written ready to run.
 */
#include "scratch_files.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

std::string FileText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

pid_t PidInFile(const std::string& path) {
    std::istringstream text(FileText(path));
    pid_t pid = 0;
    text >> pid;
    return pid;
}

ScratchDirectory::ScratchDirectory() {
    // mkdtemp overwrites the X's in place, so this must be a writable array.
    char path[] = "/tmp/star-test-XXXXXX";
    if (mkdtemp(path) == nullptr) {
        throw std::runtime_error("cannot make a scratch directory");
    }
    path_ = path;
}

ScratchDirectory::~ScratchDirectory() {
    std::error_code ignored;
    // With an error code, a failed removal does not throw from the destructor.
    std::filesystem::remove_all(path_, ignored);
}

std::string ScratchDirectory::Script(const std::string& name, const std::string& text) const {
    std::string path = *this / name;
    // The temporary stream closes as this statement ends, before the path is returned.
    std::ofstream(path) << text;
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path;
}
