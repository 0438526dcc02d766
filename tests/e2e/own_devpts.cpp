// own_devpts COMMAND [ARGUMENT...]: runs COMMAND where /dev/pts is a devpts of its own, whose
// pseudo-terminals take every number up to standard input's: there /dev/pts/N, N the number
// of the terminal COMMAND runs on, is another terminal. It needs the right to make a mount
// namespace (root's); without it, it says what it could not do and exits with 77.
#include <fcntl.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>
#include <system_error>

namespace {

int Cannot(const char* what) {
    const int error = errno;  // before the writes, which may set it
    std::cerr << "own_devpts: cannot " << what << ": "
              << std::error_code(error, std::generic_category()).message() << "\n";
    return 77;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: own_devpts COMMAND [ARGUMENT...]\n";
        return 2;
    }
    struct stat input {};
    if (fstat(STDIN_FILENO, &input) != 0 || !S_ISCHR(input.st_mode)) {
        return Cannot("find standard input's terminal");
    }
    if (unshare(CLONE_NEWNS) != 0) {
        return Cannot("make a mount namespace");
    }
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        return Cannot("keep its mounts to itself");
    }
    if (mount("devpts", "/dev/pts", "devpts", 0, "newinstance,ptmxmode=0666") != 0) {
        return Cannot("mount a devpts");
    }
    // Each left open (and unlocked, so that it can be opened by name) for COMMAND's run.
    for (unsigned number = 0; number <= minor(input.st_rdev); ++number) {
        const int master = open("/dev/pts/ptmx", O_RDWR | O_NOCTTY);
        int locked = 0;
        if (master < 0 || ioctl(master, TIOCSPTLCK, &locked) != 0) {
            return Cannot("open a pseudo-terminal");
        }
    }
    execvp(argv[1], argv + 1);
    return Cannot("run the command");
}
