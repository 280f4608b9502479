#include <windows.h>

#include <chrono>
#include <ctime>

#include "platform/local_time.h"

namespace {

// FILETIME counts 100 ns from 1601; time_t seconds from 1970.
constexpr long long kFileTimeOf1970 = 116'444'736'000'000'000LL;
constexpr long long kTicksPerSecond = 10'000'000;

}  // namespace

std::tm LocalNow(long* nanoseconds) {
    // The precise clock: the plain system time moves only once a timer
    // tick (15.6 ms by default), which would end every pause measured by
    // the time of day that much late.
    FILETIME now{};
    ::GetSystemTimePreciseAsFileTime(&now);
    const long long ticks =
        ((static_cast<long long>(now.dwHighDateTime) << 32) | now.dwLowDateTime) - kFileTimeOf1970;
    const std::time_t seconds = static_cast<std::time_t>(ticks / kTicksPerSecond);
    std::tm tm{};
    localtime_s(&tm, &seconds);
    if (nanoseconds) *nanoseconds = static_cast<long>(ticks % kTicksPerSecond * 100);
    return tm;
}

std::tm LocalTimeOf(std::time_t seconds) {
    std::tm tm{};
    localtime_s(&tm, &seconds);
    return tm;
}
