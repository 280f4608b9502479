/*
 * Builds an archive purely from a growth's settings and the current time, with no state kept
 * between calls, so equal inputs give equal records. Local times become seconds on the clock face,
 * blind to time zones and daylight saving, and record times are worked out on that count.
 * GrownArchive finds the newest record due, then steps back in time, making each record afresh
 * from the seed and its own time.
 */
#include "sim/growth.h"

#include <stdexcept>

namespace sim {

namespace {

constexpr std::int64_t kSecondsPerDay = 86'400;

bool IsLeapYear(std::int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(std::int64_t year, int month) {
    constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Days since 1970-01-01 of a Gregorian date, and back (the algorithms of
// Howard Hinnant's "chrono-Compatible Low-Level Date Algorithms").
std::int64_t DaysFromCivil(std::int64_t y, int m, int d) {
    // Years run from March here, so that a leap day comes last: January 2027 belongs to year 2026.
    y -= m <= 2 ? 1 : 0;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    // March is month 0, so 15 January gives (153 * 10 + 2) / 5 + 14 = 320 days after 1 March.
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146'097 + doe - 719'468;
}

void CivilFromDays(std::int64_t z, LocalDateTime& t) {
    z += 719'468;
    const std::int64_t era = (z >= 0 ? z : z - 146'096) / 146'097;
    const std::int64_t doe = z - era * 146'097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36'524 - doe / 146'096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    t.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    t.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    t.year = static_cast<int>(yoe + era * 400 + (t.month <= 2 ? 1 : 0));
}

// Rounds down where plain division rounds toward zero: second -1 falls on day -1, at 86399
// seconds, or 23:59:59.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    return a / b - ((a % b != 0 && (a < 0) != (b < 0)) ? 1 : 0);
}

std::uint64_t SplitMix64(std::uint64_t x) {
    x += 0x9E3779B97F4A7C15ULL;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    return x ^ (x >> 31);
}

}  // namespace

FaceSeconds ToFaceSeconds(const LocalDateTime& t) {
    // The month is tested first because DaysInMonth uses it as an array index.
    if (t.month < 1 || t.month > 12 || t.day < 1 || t.day > DaysInMonth(t.year, t.month) ||
        t.hour < 0 || t.hour > 23 || t.minute < 0 || t.minute > 59 || t.second < 0 ||
        t.second > 59) {
        throw std::invalid_argument("not a date and time that exists");
    }
    return DaysFromCivil(t.year, t.month, t.day) * kSecondsPerDay + (t.hour * 60 + t.minute) * 60 +
           t.second;
}

LocalDateTime FromFaceSeconds(FaceSeconds seconds) {
    LocalDateTime t;
    CivilFromDays(FloorDiv(seconds, kSecondsPerDay), t);
    const std::int64_t inDay = seconds - FloorDiv(seconds, kSecondsPerDay) * kSecondsPerDay;
    t.hour = static_cast<int>(inDay / 3600);
    t.minute = static_cast<int>(inDay / 60 % 60);
    t.second = static_cast<int>(inDay % 60);
    return t;
}

std::array<std::uint8_t, kRecordSize> GrownRecord(std::uint32_t seed, FaceSeconds when) {
    const std::uint64_t h =
        SplitMix64((static_cast<std::uint64_t>(seed) << 32) ^ static_cast<std::uint64_t>(when));
    const LocalDateTime t = FromFaceSeconds(when);
    // The remainder keeps this byte within 0..254, so no grown record starts with 0xFF.
    return {static_cast<std::uint8_t>((h & 0xFFFF) % 255),
            static_cast<std::uint8_t>(h >> 16),
            static_cast<std::uint8_t>(t.second),
            static_cast<std::uint8_t>(t.minute),
            static_cast<std::uint8_t>(t.hour),
            static_cast<std::uint8_t>(t.day),
            static_cast<std::uint8_t>(t.month),
            static_cast<std::uint8_t>(h >> 24)};
}

std::optional<FaceSeconds> NewestRecordTime(const Growth& growth, FaceSeconds deviceNow) {
    const std::int64_t every = growth.every.count();
    if (every < 1) throw std::invalid_argument("records must be at least a second apart");
    if (deviceNow < growth.first) return std::nullopt;
    // Division drops the unfinished interval: 1500 seconds after the first record, at one every
    // 600, the newest is at 1200.
    return growth.first + (deviceNow - growth.first) / every * every;
}

Archive GrownArchive(const Growth& growth, const LocalDateTime& computerNow) {
    Archive archive = EmptyArchive();
    // Added to the seconds rather than to the fields, the offset carries across midnight and month
    // ends.
    const FaceSeconds deviceNow = ToFaceSeconds(computerNow) + growth.clockOffset.count();
    const std::optional<FaceSeconds> newest = NewestRecordTime(growth, deviceNow);
    if (!newest) return archive;
    FaceSeconds when = *newest;
    // Slot 0 holds the newest record. Slots older than the first record stay as EmptyArchive left
    // them.
    for (int p = 0; p < kRecordCount && when >= growth.first; ++p, when -= growth.every.count()) {
        const auto record = GrownRecord(growth.seed, when);
        std::copy(record.begin(), record.end(), archive.begin() + p * kRecordSize);
    }
    return archive;
}

}  // namespace sim
