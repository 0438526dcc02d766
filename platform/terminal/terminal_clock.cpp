// The multimedia clock: milliseconds from a monotonic clock, wrapping after 2^32.
//
// It counts from the program's first reading, so that the whole milliseconds it reports
// begin at that reading: a tick measured from it ends on the clock's edge, the first one too.
#include <time.h>

#include <cstdint>

#include "platform/layer/console_api.h"

namespace {

std::int64_t NowNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

}  // namespace

DWORD timeGetTime(void) {
    static const std::int64_t origin = NowNs();
    return static_cast<DWORD>((NowNs() - origin) / 1'000'000);
}
