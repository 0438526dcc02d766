#include "platform/terminal/terminal_screen.h"

#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>

namespace terminal {
namespace {

constexpr unsigned short kMaxCells = 0x7FFF;  // a COORD holds no more

// Counted up by the resize signal; each reader keeps the count it has seen.
std::atomic<unsigned> resizes{1};
static_assert(std::atomic<unsigned>::is_always_lock_free);

unsigned sizeSeen = 0;
unsigned recordSeen = 1;
COORD size{0, 0};

SHORT Cells(unsigned short count) { return static_cast<SHORT>(std::min(count, kMaxCells)); }

}  // namespace

COORD ScreenSize() {
    const unsigned now = resizes.load(std::memory_order_relaxed);
    if (now != sizeSeen) {
        sizeSeen = now;
        winsize window{};
        if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &window) == 0) {
            size = {Cells(window.ws_col), Cells(window.ws_row)};
        }
    }
    return size;
}

bool TakeResize() {
    const unsigned now = resizes.load(std::memory_order_relaxed);
    if (now == recordSeen) {
        return false;
    }
    recordSeen = now;
    return true;
}

void NoteResize() { resizes.fetch_add(1, std::memory_order_relaxed); }

}  // namespace terminal
