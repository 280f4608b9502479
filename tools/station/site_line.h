#pragma once

// The line of a site, made from its address, and a line that gives up
// waiting once the station is asked to stop.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "platform/clock.h"
#include "serial/serial_line.h"
#include "station_config.h"

namespace station {

// The stop request of the whole station (a signal, Ctrl+C, the service
// stopping), which every line's thread waits on.
class StopFlag {
  public:
    void Request();
    bool Requested() const { return requested_.load(); }
    // When it was requested, on the steady clock.
    std::chrono::steady_clock::time_point RequestedAt() const;
    // Waits for `duration` or the request; true when requested.
    bool WaitFor(std::chrono::milliseconds duration);

  private:
    std::atomic<bool> requested_{false};
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::chrono::steady_clock::time_point requestedAt_{};
};

// The line of `address`, closed; nothing, with `why` set, for a line this
// build cannot reach.
std::unique_ptr<SerialLine> MakeSiteLine(const LineAddress& address, std::string* why);

// A line that passes everything to the one it wraps until a stop has been
// requested for longer than `grace`; after that a read waits no more and
// takes nothing, so that a request to a device that does not answer gives up
// at once and the read ends with what it had. A block on its way has the
// grace to arrive; the read stops before the next one in any case.
class StoppableLine final : public SerialLine {
  public:
    StoppableLine(std::unique_ptr<SerialLine> line, const StopFlag& stop,
                  std::chrono::milliseconds grace)
        : line_(std::move(line)), stop_(stop), grace_(grace) {}

    bool Connected() const override { return line_->Connected(); }
    void Open() override;
    void Close() override { line_->Close(); }
    void ClearBuffer(bool input, bool output) override;
    int Write(const void* buffer, int n) override;
    int Read(void* buffer, int n) override;
    std::string LostText() const override { return line_->LostText(); }

  private:
    void PassSettings();

    std::unique_ptr<SerialLine> line_;
    const StopFlag& stop_;
    std::chrono::milliseconds grace_;
};

// The exchange's clock, which runs on at once when a stop has been
// requested for longer than `grace`: from then on every reading of the time
// of day is ten seconds past the one before and nothing sleeps, so that the
// exchange's pauses and waits for a quiet line are over as soon as they
// begin. With StoppableLine, a request then fails within moments and the read
// ends with the blocks it had, as after a device that stopped answering.
class StoppableClock final : public Clock {
  public:
    StoppableClock(Clock& clock, const StopFlag& stop, std::chrono::milliseconds grace)
        : clock_(clock), stop_(stop), grace_(grace) {}

    std::int32_t TimeOfDayMs() override;
    LocalDateTime Now() override { return clock_.Now(); }
    void SleepFor(std::chrono::microseconds duration) override;
    std::int64_t MonotonicUs() override { return clock_.MonotonicUs(); }

  private:
    Clock& clock_;
    const StopFlag& stop_;
    std::chrono::milliseconds grace_;
    std::int64_t aheadMs_ = 0;
};

// Whether a stop has been requested for longer than `grace`.
bool GivingUp(const StopFlag& stop, std::chrono::milliseconds grace);

}  // namespace station
