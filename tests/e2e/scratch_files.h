// Files that the end-to-end tests make for star to find and read back after it, in a
// directory of the test's own that goes with it.
#pragma once

#include <sys/types.h>

#include <string>

// The text of a file, empty when it cannot be read.
std::string FileText(const std::string& path);
// The process number a shell wrote into a file (`echo $! >file`); 0 while there is none.
pid_t PidInFile(const std::string& path);

class ScratchDirectory {
public:
    ScratchDirectory();
    ~ScratchDirectory();
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    // The path of `name` in the directory.
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    // Writes an executable script `name` that holds `text`; its path.
    std::string Script(const std::string& name, const std::string& text) const;

private:
    std::string path_;
};
