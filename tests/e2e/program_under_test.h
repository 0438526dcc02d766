// The build of star an end-to-end session runs: the terminal build itself, or star.exe under
// Wine, whose console shows a few things differently from a Windows one.
#pragma once

#include <ostream>
#include <string>
#include <vector>

struct ProgramUnderTest {
    std::string name;                  // as test names show it
    std::vector<std::string> command;  // the program and its arguments
    std::vector<std::string> env;      // NAME=value, added to the session's environment
    std::string pausePrompt;           // what "pause" writes
    bool wine = false;
    std::string unavailable;  // why it cannot run here; empty when it can

    friend void PrintTo(const ProgramUnderTest& p, std::ostream* os) { *os << p.name; }
};

// The terminal build: StarBinary().
ProgramUnderTest NativeStar();

// star.exe under Wine, when $STAR_E2E_WINE_EXE names it and $WINEPREFIX a prefix made for it.
ProgramUnderTest WineStar();
// star.exe at `exe` under Wine, with the prefix made for it at `winePrefix`.
ProgramUnderTest WineStar(const std::string& exe, const std::string& winePrefix);

// Starts the Wine server, once, outside any test's terminal: it keeps open the terminals of
// the programs it serves after they have exited, and it must not be one of a test's programs.
void StartWineServer();
