#pragma once

#include <chrono>
#include <cstdint>

// The local wall clock fields that the clock frame carries.
struct LocalDateTime {
    int second = 0;
    int minute = 0;
    int hour = 0;
    int day = 1;
    int month = 1;
    // Not in the clock frame; records going into the history take it.
    int year = 2000;
};

inline constexpr std::int32_t kMsPerDay = 86'400'000;

class Clock {
  public:
    virtual ~Clock() = default;
    // Local time of day in milliseconds since midnight, 0 to 86'399'999.
    virtual std::int32_t TimeOfDayMs() = 0;
    virtual LocalDateTime Now() = 0;
    // Lets the caller of a waiting loop give the processor away for a while.
    virtual void SleepFor(std::chrono::microseconds duration) = 0;
    // Microseconds on a clock that never goes back, for stamping events. A
    // clock that knows only the time of day counts the midnights it sees.
    virtual std::int64_t MonotonicUs();

  private:
    std::int64_t lastDayMs_ = -1;
    std::int64_t daysUs_ = 0;
};

class SystemClock final : public Clock {
  public:
    std::int32_t TimeOfDayMs() override;
    LocalDateTime Now() override;
    void SleepFor(std::chrono::microseconds duration) override;
    std::int64_t MonotonicUs() override;
};
