#pragma once

#include <span>
#include <vector>

#include "archive/archive_format.h"
#include "archive/history_record.h"

// A record's date as the device stamps it: day and month, no year. Compared
// month first, as the calendar runs; a month above 12 or a day past the
// month's end (valid records may carry them) compare by their numbers.
struct MonthDay {
    int month = 1;
    int day = 1;

    friend auto operator<=>(const MonthDay&, const MonthDay&) = default;
};

// The year of each date, for dates given from the newest record to the
// oldest as the ring runs backwards. The newest takes the year of `today`,
// or the year before when its day and month lie after today's; walking to
// older records, the year goes back by one each time the day and month
// jump forward, which is where the ring crossed New Year going backwards.
// So no date comes out after today: a device clock set ahead, or set back
// and forth, costs a year rather than inventing a future date. Within one
// day nothing changes the year, whatever the times of day.
std::vector<int> YearsOfDates(std::span<const MonthDay> newestFirst, HistoryDate today);

// The valid records of the ring (as the walk through it judges them: no
// invalid record, end marker or empty slot) with their years by
// YearsOfDates, oldest first as the ring holds them. None for a
// never-filled image.
std::vector<HistoryRecord> HistoryRecordsOf(const ArchiveImage& image, HistoryDate today);
