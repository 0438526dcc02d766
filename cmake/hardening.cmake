# Debian's hardening, as `dpkg-buildflags` gives it with DEB_BUILD_MAINT_OPTIONS=hardening=+all,
# for every ELF program built here: the stack protector (strong), format strings checked,
# position-independent code and programs, relocations read-only after start-up (-z relro)
# and resolved at once (-z now); and where the C library is glibc, its checked string and
# memory calls (_FORTIFY_SOURCE, the __*_chk functions). musl has no such checked calls; on
# it the rest holds, and the static star is a static PIE. Off under the sanitizers, whose
# own checks the fortified calls would step around. Included before any target is made;
# star_harden() then names the targets.
include(CheckCXXSourceCompiles)
include(CheckPIESupported)

set(harden_default OFF)
if(CMAKE_EXECUTABLE_FORMAT STREQUAL "ELF" AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang"
   AND NOT STAR_SANITIZE AND NOT STAR_TSAN AND NOT STAR_FUZZ)
  set(harden_default ON)
endif()
option(STAR_HARDEN "Build with Debian's hardening flags (ELF programs)" ${harden_default})

set(star_hardening_compile_options "")
if(STAR_HARDEN)
  check_pie_supported(LANGUAGES CXX)
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  list(APPEND star_hardening_compile_options -fstack-protector-strong -Wformat
       -Werror=format-security -Wdate-time)
  check_cxx_source_compiles([[
#include <cstdlib>
#ifndef __GLIBC__
#error not glibc
#endif
int main() {}
]] STAR_ON_GLIBC)
  if(STAR_ON_GLIBC)
    # glibc checks only what is optimised; a compiler that defines it already is overruled.
    list(APPEND star_hardening_compile_options $<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE>
         $<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>)
  endif()
endif()

# Hardens the given targets: the code that ships, not the tests (on which GCC 12's fortified
# std::string draws false warnings at -O3).
function(star_harden)
  if(NOT STAR_HARDEN)
    return()
  endif()
  foreach(target IN LISTS ARGN)
    target_compile_options(${target} PRIVATE ${star_hardening_compile_options})
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
      target_link_options(${target} PRIVATE -Wl,-z,relro -Wl,-z,now)
    endif()
  endforeach()
endfunction()
