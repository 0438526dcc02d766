/* The least a program can do to draw star's first star: place the cursor at column 40, row 12
 * and write it. The benchmark's baseline for start-up and memory; like star, it then waits for
 * the user (here for a line, the terminal's own mode) so that it can be looked at. For Windows
 * it places the cursor as star.exe does, through the console. */
#ifdef _WIN32
#include <windows.h>

int main(void) {
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    const COORD cell = {40, 12};
    DWORD written = 0;
    char line[64];
    if (!SetConsoleCursorPosition(out, cell) || !WriteConsoleA(out, "*", 1, &written, NULL)) {
        return 1;
    }
    return ReadFile(GetStdHandle(STD_INPUT_HANDLE), line, sizeof line, &written, NULL) ? 0 : 1;
}
#else
#include <unistd.h>

int main(void) {
    static const char star[] = "\x1b[13;41H*";
    char line[64];
    if (write(STDOUT_FILENO, star, sizeof star - 1) != (ssize_t)(sizeof star - 1)) {
        return 1;
    }
    return read(STDIN_FILENO, line, sizeof line) >= 0 ? 0 : 1;
}
#endif
