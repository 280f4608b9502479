#include "archive/history_years.h"

#include <algorithm>

#include "archive/archive_walk.h"

std::vector<int> YearsOfDates(std::span<const MonthDay> newestFirst, HistoryDate today) {
    std::vector<int> years;
    years.reserve(newestFirst.size());
    const MonthDay todayDate{today.month, today.day};
    int year = today.year;
    // Today stands before the newest record, so the first comparison is the
    // same rule as every later one.
    MonthDay newer = todayDate;
    for (const MonthDay& date : newestFirst) {
        if (date > newer) --year;
        years.push_back(year);
        newer = date;
    }
    return years;
}

std::vector<HistoryRecord> HistoryRecordsOf(const ArchiveImage& image, HistoryDate today) {
    std::vector<ArchiveRecord> valid;
    for (const WalkRow& row : WalkArchive(image)) {
        if (row.state == SlotState::Valid) valid.push_back(row.record);
    }
    std::vector<MonthDay> dates;
    dates.reserve(valid.size());
    for (const ArchiveRecord& r : valid) dates.push_back({r.Month, r.Day});
    const std::vector<int> years = YearsOfDates(dates, today);

    std::vector<HistoryRecord> records;
    records.reserve(valid.size());
    for (std::size_t i = 0; i < valid.size(); ++i) {
        const ArchiveRecord& r = valid[i];
        records.push_back(
            {years[i], r.Month, r.Day, r.Hour, r.Minute, r.Second, r.Data0, r.Data1, r.Data7});
    }
    std::reverse(records.begin(), records.end());
    return records;
}
