// star's floor: the least a C++ program that writes through std::cout and reads its terminal on
// a thread of its own can do to draw star's first star. The same writes as star's up to it
// (the question to the terminal, the placement, the star, each flushed), after one thread
// started as star starts its reader; linked as star is. Then it waits for a line, as the C
// program does.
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
