// star's floor: the least a C++ program that writes through std::cout can do to draw star's
// first star, linked as star is. Then it waits for a line, as the C program does.
//
// On a terminal: the same writes as star's up to it (the question to the terminal, the
// placement, the star, each flushed), after one thread started as star starts its reader.
// For Windows: the placement through the console and the star through std::cout, as
// star.exe makes them; star.exe reads the console through its API, on no thread of its own.
#ifdef _WIN32
#include <windows.h>

#include <iostream>

int main() {
    if (!SetConsoleCursorPosition(GetStdHandle(STD_OUTPUT_HANDLE), COORD{40, 12})) {
        return 1;
    }
    std::cout << '*' << std::flush;
    char line[64];
    DWORD read = 0;
    return ReadFile(GetStdHandle(STD_INPUT_HANDLE), line, sizeof line, &read, nullptr) ? 0 : 1;
}
#else
#include <unistd.h>

#include <iostream>
#include <thread>

int main() {
    bool read = false;
    std::thread reader([&read] {
        char line[64];
        read = ::read(STDIN_FILENO, line, sizeof line) >= 0;
    });
    std::cout << "\x1b[?u\x1b[c" << std::flush << "\x1b[13;41H" << std::flush << '*' << std::flush;
    reader.join();
    return read ? 0 : 1;
}
#endif
