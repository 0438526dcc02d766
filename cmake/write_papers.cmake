# Writes the papers in Debian's forms into OUT, from the project's own in SOURCE: the
# licence as a machine-readable copyright file, the changelog as a Debian changelog, and the
# manual page with the project's VERSION in its header, for compressing. Run with cmake -P.

# "Tue, 22 Dec 2026 00:00:00 +0000" for a date given as year, month and day.
function(rfc2822_date year month day out)
  math(EXPR m "${month}")
  math(EXPR d "${day}")
  math(EXPR y "${year}")
  # Zeller's congruence, January and February counted as months 13 and 14 of the year before.
  if(m LESS 3)
    math(EXPR m "${m} + 12")
    math(EXPR y "${y} - 1")
  endif()
  math(EXPR weekday "(${d} + (13 * (${m} + 1)) / 5 + ${y} + ${y} / 4 - ${y} / 100 + ${y} / 400) % 7")
  set(names Sat Sun Mon Tue Wed Thu Fri)
  list(GET names ${weekday} name)
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  math(EXPR monthIndex "${month} - 1")
  list(GET months ${monthIndex} monthName)
  math(EXPR dayNumber "${day}")
  set(${out} "${name}, ${dayNumber} ${monthName} ${year} 00:00:00 +0000" PARENT_SCOPE)
endfunction()

# The text of a file as a list of its lines, semicolons and empty lines kept.
function(read_lines path out)
  file(READ "${path}" text)
  string(REPLACE ";" "<semicolon>" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(${out} "${lines}" PARENT_SCOPE)
endfunction()

# The copyright file: the licence, in Debian's machine-readable format.
read_lines("${SOURCE}/LICENSE" license)
set(copyright "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n")
string(APPEND copyright "Upstream-Name: star\n\nFiles: *\nCopyright: 2026 the star authors\n")
string(APPEND copyright "License: Expat\n")
set(body FALSE)
foreach(line IN LISTS license)
  if(line MATCHES "^Permission is hereby granted")
    set(body TRUE)  # the licence's text itself, after its title and copyright line
  endif()
  if(NOT body)
    continue()
  endif()
  if(line STREQUAL "")
    string(APPEND copyright " .\n")
  else()
    string(APPEND copyright " ${line}\n")
  endif()
endforeach()
string(REGEX REPLACE " \\.\n$" "" copyright "${copyright}")
string(REPLACE "<semicolon>" ";" copyright "${copyright}")
file(WRITE "${OUT}/copyright" "${copyright}")

# The changelog: each "## [version] - date" a Debian entry, each "- " line an item of it.
# What comes before the first release (the changes not yet released) is no entry.
read_lines("${SOURCE}/CHANGELOG.md" changes)
set(changelog "")
set(trailer "")
set(released FALSE)
foreach(line IN LISTS changes)
  if(line MATCHES "^## \\[([^]]+)\\] - ([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])")
    set(released TRUE)
    set(version "${CMAKE_MATCH_1}")
    rfc2822_date(${CMAKE_MATCH_2} ${CMAKE_MATCH_3} ${CMAKE_MATCH_4} date)
    string(APPEND changelog "${trailer}star (${version}) unstable; urgency=medium\n\n")
    set(trailer "\n -- ${MAINTAINER}  ${date}\n\n")
  elseif(NOT released)
  elseif(line MATCHES "^- (.*)")
    string(APPEND changelog "  * ${CMAKE_MATCH_1}\n")
  elseif(line MATCHES "^  +(.*)")
    string(APPEND changelog "    ${CMAKE_MATCH_1}\n")
  endif()
endforeach()
string(APPEND changelog "${trailer}")
string(REGEX REPLACE "\n\n$" "\n" changelog "${changelog}")
string(REPLACE "<semicolon>" ";" changelog "${changelog}")
file(WRITE "${OUT}/changelog" "${changelog}")

# The manual page's header names the program and its version, which only CMakeLists.txt holds.
file(READ "${SOURCE}/star.1" manual)
string(REGEX REPLACE "(^|\n)(\\.TH STAR 1 [^ \n]+) star " "\\1\\2 \"star ${VERSION}\" " named
       "${manual}")
if(named STREQUAL manual)
  message(FATAL_ERROR "star.1: no header `.TH STAR 1 <date> star ...` to name version ${VERSION} in")
endif()
file(WRITE "${OUT}/star.1" "${named}")
