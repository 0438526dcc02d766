#include "machine.h"

#ifdef __linux__
#include <sched.h>
#endif
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

std::string LoadAverage() {
    double load[3] = {};
    if (getloadavg(load, 3) != 3) {
        return "unknown";
    }
    char text[64];
    std::snprintf(text, sizeof text, "%.2f %.2f %.2f", load[0], load[1], load[2]);
    return text;
}

std::string CoresAvailable() {
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    long usable = online;
#ifdef __linux__
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        usable = CPU_COUNT(&set);
    }
#endif
    return std::to_string(usable) + " of " + std::to_string(online);
}
