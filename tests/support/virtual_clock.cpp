/*
 * Turns the virtual microsecond count into a time of day.
 */
#include "support/virtual_clock.h"

std::int32_t VirtualClock::TimeOfDayMs() {
    const std::int64_t ms = nowUs_ / 1000;
    // Adding a day before the second modulo lifts negative times: -1 ms gives kMsPerDay - 1.
    return static_cast<std::int32_t>(((ms % kMsPerDay) + kMsPerDay) % kMsPerDay);
}
