#pragma once

// The clock broadcasts a simulator receives, kept in a text file that tests
// read (clock_log.cpp).

#include <cstdint>
#include <fstream>
#include <memory>
#include <mutex>
#include <span>
#include <string>

#include "platform/clock.h"

namespace sim {

// Appends one line per frame, written out at once:
//   2027-01-15 23:05:00 00 46 00 05 17 0F 01 C1 D2
// the computer's local time when the frame came, then every byte of the
// frame as it came, CRC included, in upper-case hex.
class ClockLog {
  public:
    // Opens `path` for appending; throws std::runtime_error when it cannot.
    ClockLog(const std::string& path, std::shared_ptr<Clock> clock);
    void Append(std::span<const std::uint8_t> frame);

    // The line for a frame received at `received`, without its newline.
    static std::string Line(const LocalDateTime& received, std::span<const std::uint8_t> frame);

  private:
    std::mutex mutex_;
    std::ofstream out_;
    std::shared_ptr<Clock> clock_;
};

}  // namespace sim
