/*
 * Breaks moments down with the reentrant localtime_r; one clock reading supplies both the second
 * and its nanoseconds.
 */
#include <ctime>

#include "platform/local_time.h"

std::tm LocalNow(long* nanoseconds) {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    std::tm tm{};
    localtime_r(&ts.tv_sec, &tm);
    if (nanoseconds) *nanoseconds = ts.tv_nsec;
    return tm;
}

std::tm LocalTimeOf(std::time_t seconds) {
    std::tm tm{};
    localtime_r(&seconds, &tm);
    return tm;
}
