/*
 * Formats a frame in a static function that needs no open file, then writes the line under a
 * mutex, so frames appended from several threads do not mix.
 */
#include "sim/clock_log.h"

#include <cstdio>
#include <stdexcept>

#include "platform/utf8_path.h"

namespace sim {

ClockLog::ClockLog(const std::string& path, std::shared_ptr<Clock> clock)
    : out_(PathFromUtf8(path), std::ios::binary | std::ios::app), clock_(std::move(clock)) {
    if (!out_) throw std::runtime_error("cannot open " + path + " for appending");
}

std::string ClockLog::Line(const LocalDateTime& t, std::span<const std::uint8_t> frame) {
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day,
                  t.hour, t.minute, t.second);
    std::string line = stamp;
    for (const std::uint8_t byte : frame) {
        // Room for a space, two digits and the terminator: 0x05 gives " 05".
        char hex[4];
        std::snprintf(hex, sizeof hex, " %02X", byte);
        line += hex;
    }
    return line;
}

void ClockLog::Append(std::span<const std::uint8_t> frame) {
    // The clock is read with the lock held, so lines stand in the order their times were taken.
    std::lock_guard lock(mutex_);
    // Flushed line by line: a test reads the file while the simulator runs.
    out_ << Line(clock_->Now(), frame) << '\n' << std::flush;
}

}  // namespace sim
