// The multimedia clock: milliseconds from a monotonic clock, wrapping after 2^32.
#include <time.h>

#include "platform/layer/console_api.h"

DWORD timeGetTime(void) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const auto ms = static_cast<unsigned long long>(now.tv_sec) * 1000u +
                    static_cast<unsigned long long>(now.tv_nsec) / 1'000'000u;
    return static_cast<DWORD>(ms);
}
