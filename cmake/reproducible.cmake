# The same commit builds to the same bytes wherever its tree sits: in the builds that are
# packed (Release, MinSizeRel) the paths compiled in, in debug information (which the
# linker's build ID sums before any strip) and in __FILE__, are named from the source and
# build trees, not from where those lie on this machine. The other builds keep full paths,
# for the debugger. (Later maps win with GCC, the longest with clang: the build tree, which
# may lie inside the source tree, is named after it.)
if(NOT MSVC)
  set(packed $<CONFIG:Release,MinSizeRel>)
  add_compile_options($<${packed}:-ffile-prefix-map=${PROJECT_SOURCE_DIR}=.>
                      $<${packed}:-ffile-prefix-map=${PROJECT_BINARY_DIR}=build>)
endif()
