#include "archive/history_years.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>

#include "archive/archive_walk.h"
#include "archive/history_dates.h"

namespace {

constexpr std::int64_t kSecondsPerDay = 86'400;

// Seconds since 01.01.1970 of a date and time of day; a day past the
// month's end (29.02 of a year without it) counts into the next month.
std::int64_t SecondsOf(int year, int month, int day, int secondOfDay) {
    const long first = DayNumber({year, month, 1});
    return (first + day - 1) * kSecondsPerDay + secondOfDay;
}

HistoryRecord Dated(const ArchiveRecord& r, int year) {
    return {year, r.Month, r.Day, r.Hour, r.Minute, r.Second, r.Data0, r.Data1, r.Data7};
}

}  // namespace

bool IsPossibleDate(MonthDay date) {
    // 2000 is a leap year: every day that exists in some year exists in it.
    return IsCalendarDate({2000, date.month, date.day});
}

std::vector<int> YearsOfDates(std::span<const MonthDay> newestFirst, int newestYear) {
    std::vector<int> years;
    years.reserve(newestFirst.size());
    int year = newestYear;
    for (std::size_t i = 0; i < newestFirst.size(); ++i) {
        if (i > 0 && newestFirst[i] > newestFirst[i - 1]) --year;
        years.push_back(year);
    }
    return years;
}

int NearestYear(const ArchiveRecord& record, const LocalDateTime& moment) {
    const std::int64_t now = SecondsOf(moment.year, moment.month, moment.day,
                                       (moment.hour * 60 + moment.minute) * 60 + moment.second);
    const int secondOfDay = (record.Hour * 60 + record.Minute) * 60 + record.Second;
    int best = moment.year;
    std::int64_t bestDistance = INT64_MAX;
    for (const int year : {moment.year - 1, moment.year, moment.year + 1}) {
        const std::int64_t signedDistance =
            SecondsOf(year, record.Month, record.Day, secondOfDay) - now;
        // A record cannot be far ahead of the moment it was read: a device
        // clock runs ahead by minutes or days, a month at most when set
        // wrong, while a file left unread since summer is ordinary.
        if (signedDistance > kFurthestAhead.count()) continue;
        const std::int64_t distance = std::llabs(signedDistance);
        if (distance < bestDistance) {
            best = year;
            bestDistance = distance;
        }
    }
    return best;
}

DatedRing DateRing(const ArchiveImage& image, const LocalDateTime& moment,
                   const KnownYears& known) {
    DatedRing ring;
    // Newest first, as the walk runs.
    std::vector<ArchiveRecord> valid;
    for (const WalkRow& row : WalkArchive(image)) {
        if (row.state != SlotState::Valid) continue;
        if (!IsPossibleDate({row.record.Month, row.record.Day})) {
            ++ring.impossible;
            continue;
        }
        valid.push_back(row.record);
    }
    if (valid.empty()) return ring;
    std::vector<MonthDay> dates;
    dates.reserve(valid.size());
    for (const ArchiveRecord& r : valid) dates.push_back({r.Month, r.Day});
    std::vector<int> years = YearsOfDates(dates, NearestYear(valid.front(), moment));

    if (known) {
        std::map<int, int> votes;  // shift in years → records asking for it
        for (std::size_t i = 0; i < valid.size(); ++i) {
            for (const int year : known(Dated(valid[i], years[i]))) ++votes[year - years[i]];
        }
        int shift = 0;
        int most = 0;
        for (const auto& [candidate, count] : votes) {
            if (count > most || (count == most && std::abs(candidate) < std::abs(shift))) {
                shift = candidate;
                most = count;
            }
        }
        for (int& year : years) year += shift;
    }

    ring.records.reserve(valid.size());
    for (std::size_t i = valid.size(); i-- > 0;) {
        const HistoryRecord record = Dated(valid[i], years[i]);
        if (IsCalendarDate(DateOf(record))) {
            ring.records.push_back(record);
        } else {
            ++ring.impossible;  // 29.02 of a year without it
        }
    }
    return ring;
}

std::vector<HistoryRecord> HistoryRecordsOf(const ArchiveImage& image, HistoryDate today) {
    LocalDateTime noon;
    noon.year = today.year;
    noon.month = today.month;
    noon.day = today.day;
    noon.hour = 12;
    return DateRing(image, noon).records;
}
