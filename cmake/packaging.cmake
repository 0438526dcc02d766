# What `cmake --install` puts down and what `cpack` packs: the star program and its README,
# nothing else. Included once the `star` target exists, on every platform.
include(GNUInstallDirs)

install(TARGETS star RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(STAR_PACKAGE_MAINTAINER
    "star maintainers <maintainers@users.noreply.c-seed-5e98196b.example>"
    CACHE STRING "Who the packages name as their maintainer")

set(CPACK_PACKAGE_NAME star)
set(CPACK_PACKAGE_VENDOR "star maintainers")
set(CPACK_PACKAGE_CONTACT "${STAR_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "a star in your terminal, steered with the arrow keys")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
       "star draws a * in the terminal it is started in and moves it one cell every\n"
       "250 ms in the direction of the last arrow key pressed. Esc ends the run.")
set(CPACK_PACKAGE_INSTALL_DIRECTORY star)
# Only what the install rules above name: no component of a subproject can slip in.
set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};${PROJECT_NAME};ALL;/")
set(CPACK_STRIP_FILES ON)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win64)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${STAR_PACKAGE_MAINTAINER}")
  set(CPACK_DEBIAN_PACKAGE_SECTION games)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # The Depends line comes from the libraries the installed program links: libc only, as the
  # C++ runtime is linked in.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()

include(CPack)
