#include <chrono>
#include <ctime>

#include "platform/local_time.h"

std::tm LocalNow(long* nanoseconds) {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm tm{};
    localtime_s(&tm, &seconds);
    if (nanoseconds) {
        const auto sinceSecond = now - std::chrono::system_clock::from_time_t(seconds);
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(sinceSecond).count();
        // to_time_t may round rather than cut off.
        *nanoseconds = ns < 0 ? 0 : static_cast<long>(ns % 1'000'000'000);
    }
    return tm;
}

std::tm LocalTimeOf(std::time_t seconds) {
    std::tm tm{};
    localtime_s(&tm, &seconds);
    return tm;
}
