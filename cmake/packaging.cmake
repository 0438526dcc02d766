# What `cmake --install` puts down and what `cpack` packs: the star program, its README and
# its papers, nothing else. Included once the `star` target exists, on every platform.
include(GNUInstallDirs)

install(TARGETS star RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(STAR_PACKAGE_MAINTAINER
    "star maintainers <maintainers@users.noreply.c-seed-5e98196b.example>"
    CACHE STRING "Who the packages name as their maintainer")

# The licence, the changelog and the manual page, its header naming the version. On Windows
# as they are written; elsewhere in Debian's forms, which every other system reads as well:
# the licence as a machine-readable copyright file, the changelog in Debian's format, it and
# the manual page compressed.
set(papers ${PROJECT_BINARY_DIR}/papers)
set(write_papers ${CMAKE_COMMAND} -DSOURCE=${PROJECT_SOURCE_DIR} -DOUT=${papers}
    -DVERSION=${PROJECT_VERSION} "-DMAINTAINER=${STAR_PACKAGE_MAINTAINER}"
    -P ${PROJECT_SOURCE_DIR}/cmake/write_papers.cmake)
set(papers_from ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/CHANGELOG.md
    ${PROJECT_SOURCE_DIR}/star.1 ${PROJECT_SOURCE_DIR}/cmake/write_papers.cmake
    ${PROJECT_SOURCE_DIR}/CMakeLists.txt)
if(WIN32)
  add_custom_command(
    OUTPUT ${papers}/star.1
    COMMAND ${write_papers}
    DEPENDS ${papers_from}
    COMMENT "Writing the manual page"
    VERBATIM)
  set(paper_files ${papers}/star.1)
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/CHANGELOG.md
          DESTINATION ${CMAKE_INSTALL_DOCDIR})
  install(FILES ${papers}/star.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
  find_program(STAR_GZIP gzip REQUIRED)
  add_custom_command(
    OUTPUT ${papers}/copyright ${papers}/changelog.gz ${papers}/star.1.gz
    COMMAND ${write_papers}
    # At the most compression and with no name or time inside: the same bytes every build.
    COMMAND ${STAR_GZIP} -9nf ${papers}/changelog ${papers}/star.1
    DEPENDS ${papers_from}
    COMMENT "Writing the licence, the changelog and the manual page"
    VERBATIM)
  set(paper_files ${papers}/copyright ${papers}/changelog.gz ${papers}/star.1.gz)
  install(FILES ${papers}/copyright ${papers}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
  install(FILES ${papers}/star.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()
add_custom_target(papers ALL DEPENDS ${paper_files})
# The install puts the papers down with star: whatever builds star (`--target star`, as
# scripts/run does) writes them too, so that an install after it finds every file.
add_dependencies(star papers)
# The notice of a C library linked in (musl's, set by the Zig toolchains), beside star's own.
if(STAR_MUSL_COPYRIGHT)
  install(FILES ${STAR_MUSL_COPYRIGHT} DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME COPYRIGHT.musl)
endif()

set(CPACK_PACKAGE_NAME star)
set(CPACK_PACKAGE_VENDOR "star maintainers")
set(CPACK_PACKAGE_CONTACT "${STAR_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "steer a star across the terminal with the arrow keys")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
       "star draws a * in the terminal it is started in and moves it one cell every\n"
       "250 ms in the direction of the last arrow key pressed. Esc ends the run.")
set(CPACK_PACKAGE_INSTALL_DIRECTORY star)
# Only what the install rules above name: no component of a subproject can slip in.
set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};${PROJECT_NAME};ALL;/")
set(CPACK_STRIP_FILES ON)
# Every package the same bytes whoever packs it, whatever their umask or time zone.
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/fixed_modes.cmake)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/cpack_options.cmake)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win64)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${STAR_PACKAGE_MAINTAINER}")
  # Not games: Debian keeps games in /usr/games, off root's PATH; star is in /usr/bin.
  set(CPACK_DEBIAN_PACKAGE_SECTION misc)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # The Depends line comes from the libraries the installed program links: libc only, as the
  # C++ runtime is linked in.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  if(CMAKE_OBJCOPY)
    set(CPACK_STAR_OBJCOPY "${CMAKE_OBJCOPY}")
    list(APPEND CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/drop_comment.cmake)
  endif()
endif()

include(CPack)
