/*
 * Describes the machine as short texts for the report, falling back on a plainer answer when the
 * system does not give the full one.
 */
#include "machine.h"

#ifdef __linux__
#include <sched.h>
#endif
#include <unistd.h>

#include <cstdlib>

#include "formatted.h"

std::string LoadAverage() {
    double load[3] = {};
    if (getloadavg(load, 3) != 3) {
        return "unknown";
    }
    return Formatted("%.2f %.2f %.2f", load[0], load[1], load[2]);
}

std::string CoresAvailable() {
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    // Stands where the affinity cannot be read.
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
