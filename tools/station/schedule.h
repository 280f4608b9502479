#pragma once

// When each device is read: a pure function of the clock and of what the
// journal says of the device's last attempts, so that the whole schedule is
// tested on a virtual clock.
//
// Moments are seconds since 1970 on the computer's clock (UTC): an `every`
// interval is real time and does not notice a clock change of the zone; an
// `at` time is the local clock's, so 06:00 stays 06:00 across one.

#include <cstdint>
#include <optional>
#include <vector>

namespace station {

struct Timetable {
    // Either an interval in seconds, or times of day in minutes after
    // midnight, ascending.
    std::int64_t everyS = 0;
    std::vector<int> atMinutes;

    // The longest wait between two scheduled reads.
    std::int64_t IntervalS() const;
};

struct LocalDate {
    int year = 1970;
    int month = 1;
    int day = 1;
    bool operator==(const LocalDate&) const = default;
};

// The local clock, as a seam: the computer's zone in the program, a fixed
// table in the tests.
class LocalZone {
  public:
    virtual ~LocalZone() = default;
    // The first moment the local clock shows `minute` (after midnight) of
    // `date`; for a time that a clock change skips, the moment of the change.
    virtual std::int64_t MomentOf(const LocalDate& date, int minute) = 0;
    // The local date at `moment`.
    virtual LocalDate DateAt(std::int64_t moment) = 0;
};

// The computer's own zone (the C library's local time).
class SystemZone final : public LocalZone {
  public:
    std::int64_t MomentOf(const LocalDate& date, int minute) override;
    LocalDate DateAt(std::int64_t moment) override;
};

// The day after `date`.
LocalDate NextDay(const LocalDate& date);

// What the journal says of a device's recent attempts.
struct DeviceRecord {
    // When the latest due read began (its first try); none when the device
    // was never tried.
    std::optional<std::int64_t> roundStart;
    // Tries of that read that failed, in a row, up to now; 0 once one
    // succeeded.
    int failedTries = 0;
    // When the latest try began.
    std::int64_t lastTry = 0;
};

struct RetryRule {
    int retries = 3;  // tries after the first one that failed
    // From the start of the failed try to the next.
    std::int64_t pauseS = 300;
};

struct Due {
    std::int64_t at = 0;
    // A try again within the latest due read, not a new one.
    bool retry = false;
};

// The first scheduled moment after `after`.
std::int64_t NextScheduled(const Timetable& timetable, std::int64_t after, LocalZone& zone);

// When the device is next to be tried; at or before `now` means at once. A
// device never tried is read at once; a scheduled read missed while the
// station was not running comes due at once, once. A clock set back does
// not put the next read off by the time it went back.
Due NextDue(const Timetable& timetable, const DeviceRecord& record, const RetryRule& rule,
            std::int64_t now, LocalZone& zone);

// What a try does to the record: begun at `start` as `due` said, it
// succeeded or not.
DeviceRecord AfterTry(const DeviceRecord& record, const Due& due, std::int64_t start, bool ok);

}  // namespace station
