#pragma once

#include <chrono>
#include <functional>
#include <span>
#include <vector>

#include "archive/archive_format.h"
#include "archive/history_record.h"
#include "platform/clock.h"

// A record's date as the device stamps it: day and month, no year. Compared
// month first, as the calendar runs.
struct MonthDay {
    int month = 1;
    int day = 1;

    friend auto operator<=>(const MonthDay&, const MonthDay&) = default;
};

// True when the day and month exist in some year (29.02 does, in a leap
// year); a record's month 13, day 200 or 31.04, which the archive counts as
// valid, is no date at all.
bool IsPossibleDate(MonthDay date);

// The year of each date, for dates given from the newest record to the
// oldest as the ring runs backwards. The newest takes `newestYear`; walking
// to older records, the year goes back by one each time the day and month
// jump forward, which is where the ring crossed New Year going backwards.
// Within one day nothing changes the year, whatever the times of day.
std::vector<int> YearsOfDates(std::span<const MonthDay> newestFirst, int newestYear);

// The year that puts a record's day, month and time of day nearest to
// `moment`, before or after it: a device clock minutes, hours or days ahead
// of the computer's, or behind it, keeps the computer's year, and at New
// Year takes the year on the same side of midnight as the record. 29.02
// counts as 01.03 in a year without it. A year that would put the record
// more than kFurthestAhead after the moment is not taken.
int NearestYear(const ArchiveRecord& record, const LocalDateTime& moment);
// How far ahead of the computer's clock a device's clock may run and still
// date its records in the computer's year: two months, so that a clock set
// a month wrong keeps its year too.
inline constexpr std::chrono::seconds kFurthestAhead{62LL * 24 * 3600};

// The years the history already gives a record equal to `record` in all
// but the year (day, month, time of day and data); none when it has none.
using KnownYears = std::function<std::vector<int>(const HistoryRecord& record)>;

struct DatedRing {
    // The valid records with their years, oldest first as the ring holds them.
    std::vector<HistoryRecord> records;
    // Valid records whose date cannot exist (31.04, month 13, or 29.02 of a
    // year without it), left out.
    int impossible = 0;
};

// The valid records of the ring (as the walk through it judges them: no
// invalid record, end marker or empty slot) with their years. The ring's
// order gives the years relative to each other (YearsOfDates). Where the
// ring shares records with the history (`known`), they keep their years
// there and the rest of the ring follows them: of the shifts by whole years
// that the shared records ask for, the one most of them ask for wins (the
// smaller shift on a tie). A ring that shares nothing with the history is
// dated from `moment`, its newest record by NearestYear. A record whose date
// cannot exist is left out before the walk, so that it moves no other
// record's year. None for a never-filled image.
DatedRing DateRing(const ArchiveImage& image, const LocalDateTime& moment,
                   const KnownYears& known = {});

// The ring's records dated from `today` alone, for showing an archive file
// with years; as DateRing without a history.
std::vector<HistoryRecord> HistoryRecordsOf(const ArchiveImage& image, HistoryDate today);
