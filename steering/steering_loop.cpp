#include "steering/steering_loop.h"

#include "console/console_access.h"
#include "platform/platform_api.h"
#include "steering/heading.h"
#include "steering/star_constants.h"

namespace {

constexpr Cell kStartCell{star::kStartColumn, star::kStartRow};
constexpr char kStar = '*';
constexpr const char* kEraser = " ";
constexpr DWORD kTickMs = star::kTickMs;
constexpr WORD kEndKey = VK_ESCAPE;

void Draw(Cell cell, auto glyph) {
    PlaceCursor(cell.column, cell.row);
    std::cout << glyph;
}

// Busy-waits out the tick. Elapsed time is taken as a difference, so every tick lasts the
// same, across the clock's 32-bit wrap too.
void WaitForTickEnd(DWORD tickStart) {
    while (static_cast<DWORD>(timeGetTime() - tickStart) < kTickMs) {
    }
}

}  // namespace

int RunStar() {
    Cell star = kStartCell;
    Heading heading = Heading::None;
    Draw(star, kStar);

    WORD key = 0;
    do {
        const DWORD tickStart = timeGetTime();
        key = PeekKeyDown();
        if (key != 0) {
            ReadKeyDown();
            heading = HeadingAfterKey(key, heading);
        }
        Draw(star, kEraser);
        star = StepFrom(star, heading);
        Draw(star, kStar);
        WaitForTickEnd(tickStart);
    } while (key != kEndKey);

    std::cout << '\n' << std::flush;
    // Whatever the interpreter answers, or if none could be started, the run ends with 0.
    // NOLINTNEXTLINE(cert-env33-c,concurrency-mt-unsafe): the pause is the run's end; one thread
    [[maybe_unused]] const int pauseResult = std::system("pause");
    return 0;
}
