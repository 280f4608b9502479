#pragma once

// A device whose archive grows as time passes (growth.cpp): a record every
// interval on the device's clock, from a first record on, each record's
// data a function of its time.

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>

#include "platform/clock.h"
#include "sim/archive.h"

namespace sim {

// A reading of a clock that shows a calendar date but knows no time zone:
// seconds since 1970-01-01 00:00:00 on its face, Gregorian leap years
// counted. The device's clock and the computer's local clock are such
// clocks; the device's shows the computer's plus an offset.
using FaceSeconds = std::int64_t;

// Throws std::invalid_argument for a date or time that does not exist.
FaceSeconds ToFaceSeconds(const LocalDateTime& time);
LocalDateTime FromFaceSeconds(FaceSeconds seconds);

struct Growth {
    FaceSeconds first = 0;                // the first record, on the device's clock
    std::chrono::seconds every{30 * 60};  // between two records, at least 1 s
    std::chrono::seconds clockOffset{0};  // the device's clock minus the computer's
    std::uint32_t seed = 1;               // varies the records' data

    bool operator==(const Growth&) const = default;
};

// The record a device writes at `when` on its clock: Data0, Data1 and Data7
// from SplitMix64 of (seed << 32) ^ when (Data0 = low 16 bits % 255, never
// 0xFF; Data1 = bits 16..23; Data7 = bits 24..31), then second, minute,
// hour, day and month of `when`. Tests predict the records with it.
std::array<std::uint8_t, kRecordSize> GrownRecord(std::uint32_t seed, FaceSeconds when);

// The time of the newest record when the device's clock shows `deviceNow`:
// the last first + k x every (k >= 0) not after it; none before the first.
std::optional<FaceSeconds> NewestRecordTime(const Growth& growth, FaceSeconds deviceNow);

// The device's archive, newest record first, when the computer's local
// clock shows `computerNow`: up to 1024 records back from the newest, the
// slots before the first record 0xFF.
Archive GrownArchive(const Growth& growth, const LocalDateTime& computerNow);

}  // namespace sim
