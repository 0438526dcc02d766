#include "platform/terminal/io/window_size.h"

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

// The program's thread keeps the size it places the cursor by; the input's reader keeps the
// count of resizes it has queued.
unsigned sizeSeen = 0;
COORD size{0, 0};
unsigned recordSeen = 1;

SHORT Cells(unsigned short count) { return static_cast<SHORT>(std::min(count, kMaxCells)); }

}  // namespace

COORD WindowSize() {
    winsize window{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &window) != 0) {
        return {0, 0};
    }
    return {Cells(window.ws_col), Cells(window.ws_row)};
}

COORD ScreenSize() {
    const unsigned now = resizes.load(std::memory_order_relaxed);
    if (now != sizeSeen) {
        sizeSeen = now;
        size = WindowSize();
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
