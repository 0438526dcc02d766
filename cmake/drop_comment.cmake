# Run by cpack (CPACK_PRE_BUILD_SCRIPTS) on what it is about to pack: drops the compilers'
# and linker's names (.comment) from the programs, as Debian's own packaging does, since
# nothing reads them.
file(GLOB_RECURSE programs "${CPACK_TEMPORARY_DIRECTORY}/*/bin/*")
foreach(program IN LISTS programs)
  execute_process(COMMAND "${CPACK_STAR_OBJCOPY}" --remove-section=.comment "${program}"
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "could not drop .comment from ${program}")
  endif()
endforeach()
