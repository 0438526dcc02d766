# Cross-compiles for Linux on arm64 with Debian's cross compiler (g++-aarch64-linux-gnu),
# against the arm64 libraries of Debian's multiarch (libgtest-dev:arm64, libvterm-dev:arm64).
# Programs built so run here under qemu-aarch64-static, without -L: the arm64 libraries sit
# where its loader looks, and with -L /usr/aarch64-linux-gnu it would mix the cross
# toolchain's loader with multiarch's libc, on which every new thread spins.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64-static)

# Libraries and headers of arm64 only; programs (pkg-config, gzip) of this machine.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)
