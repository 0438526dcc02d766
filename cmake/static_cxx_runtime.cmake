# Sets STAR_STATIC_CXX_RUNTIME when a program that throws, catches and prints can be linked
# with the C++ runtime built in. With libstdc++ that is the rule; with libc++ the static
# library must carry libc++abi as well (Debian's does), or the link fails and star is left
# on the shared runtime.
include(CheckCXXSourceCompiles)
set(CMAKE_REQUIRED_LINK_OPTIONS -static-libstdc++ -static-libgcc)
check_cxx_source_compiles([[
#include <iostream>
#include <stdexcept>
int main() {
    try {
        throw std::runtime_error("thrown");
    } catch (const std::exception& error) {
        std::cout << error.what();
    }
}
]] STAR_STATIC_CXX_RUNTIME)
unset(CMAKE_REQUIRED_LINK_OPTIONS)
