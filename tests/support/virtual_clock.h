#pragma once

#include <chrono>
#include <cstdint>

#include "platform/clock.h"

// A clock that moves only when someone sleeps on it or advances it, so
// that waiting can be tested without waiting.
class VirtualClock final : public Clock {
  public:
    explicit VirtualClock(std::int64_t startMs = 12 * 3'600'000LL) : nowUs_(startMs * 1000) {}

    std::int32_t TimeOfDayMs() override;
    LocalDateTime Now() override { return date_; }
    void SleepFor(std::chrono::microseconds duration) override { Advance(duration); }
    std::int64_t MonotonicUs() override { return nowUs_; }

    void Advance(std::chrono::microseconds duration) { nowUs_ += duration.count(); }
    void SetTimeOfDayMs(std::int64_t ms) { nowUs_ = ms * 1000; }
    void SetNow(const LocalDateTime& now) { date_ = now; }
    // Microseconds since this clock's epoch, not wrapped at midnight.
    std::int64_t ElapsedUs() const { return nowUs_; }

  private:
    std::int64_t nowUs_;
    LocalDateTime date_;
};
