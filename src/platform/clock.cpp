/*
 * Takes the time of day and calendar fields from the system's local time, and event stamps from
 * the steady clock. The base Clock instead derives its stamps from successive TimeOfDayMs
 * readings.
 */
#include "platform/clock.h"

#include <chrono>
#include <ctime>

#include "platform/fine_timer.h"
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
    LocalDateTime now{tm.tm_sec > 59 ? 59 : tm.tm_sec, tm.tm_min, tm.tm_hour, tm.tm_mday,
                      tm.tm_mon + 1};
    now.year = tm.tm_year + 1900;
    return now;
}

void SystemClock::SleepFor(std::chrono::microseconds duration) { FineSleep(duration); }

std::int64_t Clock::MonotonicUs() {
    const std::int64_t ms = TimeOfDayMs();
    // A reading below the last one counts as a midnight: 86'399'990 followed by 5 gives
    // 86'400'005'000 us, still above the previous stamp. The initial -1 keeps the first call from
    // adding a day.
    if (lastDayMs_ >= 0 && ms < lastDayMs_) daysUs_ += std::int64_t{kMsPerDay} * 1000;
    lastDayMs_ = ms;
    return daysUs_ + ms * 1000;
}

std::int64_t SystemClock::MonotonicUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
