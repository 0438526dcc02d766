# command_here(TARGET VARIABLE): in VARIABLE, what runs the program TARGET on this machine, for
# a test to start: the program itself; or, built for another machine, a script beside it that
# runs it through the emulator (as ctest runs the tests).
function(command_here target variable)
  if(CMAKE_CROSSCOMPILING_EMULATOR)
    set(command ${PROJECT_BINARY_DIR}/${target}-emulated)
    list(JOIN CMAKE_CROSSCOMPILING_EMULATOR " " emulator)
    file(GENERATE OUTPUT ${command}
         CONTENT "#!/bin/sh\nexec ${emulator} '$<TARGET_FILE:${target}>' \"$@\"\n"
         FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                          WORLD_READ WORLD_EXECUTE)
  else()
    set(command $<TARGET_FILE:${target}>)
  endif()
  set(${variable} ${command} PARENT_SCOPE)
endfunction()
