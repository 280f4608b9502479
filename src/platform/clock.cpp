#include "platform/clock.h"

#include <ctime>
#include <thread>

#include "platform/local_time.h"

std::int32_t SystemClock::TimeOfDayMs() {
    long ns = 0;
    const std::tm tm = LocalNow(&ns);
    // A leap second (tm_sec 60) must not push the value past the day's end.
    const int second = tm.tm_sec > 59 ? 59 : tm.tm_sec;
    return ((tm.tm_hour * 60 + tm.tm_min) * 60 + second) * 1000 +
           static_cast<std::int32_t>(ns / 1'000'000);
}

LocalDateTime SystemClock::Now() {
    const std::tm tm = LocalNow(nullptr);
    return {tm.tm_sec > 59 ? 59 : tm.tm_sec, tm.tm_min, tm.tm_hour, tm.tm_mday, tm.tm_mon + 1};
}

void SystemClock::SleepFor(std::chrono::microseconds duration) {
    std::this_thread::sleep_for(duration);
}
