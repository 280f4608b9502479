#include "schedule.h"

#include <algorithm>
#include <ctime>

#include "platform/local_time.h"

namespace station {

std::int64_t Timetable::IntervalS() const {
    if (atMinutes.empty()) return everyS;
    int longest = 0;
    for (std::size_t i = 0; i < atMinutes.size(); ++i) {
        const int next = i + 1 < atMinutes.size() ? atMinutes[i + 1] : atMinutes.front() + 24 * 60;
        longest = std::max(longest, next - atMinutes[i]);
    }
    return std::int64_t{longest} * 60;
}

LocalDate NextDay(const LocalDate& date) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (date.year % 4 == 0 && date.year % 100 != 0) || date.year % 400 == 0;
    const int days = date.month == 2 && leap ? 29 : kDays[date.month - 1];
    if (date.day < days) return {date.year, date.month, date.day + 1};
    if (date.month < 12) return {date.year, date.month + 1, 1};
    return {date.year + 1, 1, 1};
}

namespace {

// The wall time of a moment as one ordered number: minutes since year 0.
std::int64_t WallMinutes(const std::tm& tm) {
    return ((std::int64_t{tm.tm_year} * 13 + tm.tm_mon) * 32 + tm.tm_mday) * 1440 +
           tm.tm_hour * 60 + tm.tm_min;
}

}  // namespace

std::int64_t SystemZone::MomentOf(const LocalDate& date, int minute) {
    std::tm wanted{};
    wanted.tm_year = date.year - 1900;
    wanted.tm_mon = date.month - 1;
    wanted.tm_mday = date.day;
    wanted.tm_hour = minute / 60;
    wanted.tm_min = minute % 60;
    // Each reading of the wall time (as summer time and as not) that the
    // clock really shows; the earlier one when it shows it twice.
    std::int64_t readings[2] = {0, 0};
    std::int64_t best = -1;
    for (const int dst : {0, 1}) {
        std::tm tm = wanted;
        tm.tm_isdst = dst;
        readings[dst] = std::mktime(&tm);
        const std::tm back = LocalTimeOf(static_cast<std::time_t>(readings[dst]));
        if (WallMinutes(back) != WallMinutes(wanted)) continue;
        if (best < 0 || readings[dst] < best) best = readings[dst];
    }
    if (best >= 0) return best;
    // Skipped by a clock change, which lies between the two readings: the
    // first moment whose wall time is past the one wanted.
    std::int64_t low = std::min(readings[0], readings[1]);
    std::int64_t high = std::max(readings[0], readings[1]);
    while (low < high) {
        const std::int64_t middle = low + (high - low) / 2;
        if (WallMinutes(LocalTimeOf(static_cast<std::time_t>(middle))) >= WallMinutes(wanted)) {
            high = middle;
        } else {
            low = middle + 1;
        }
    }
    return low;
}

LocalDate SystemZone::DateAt(std::int64_t moment) {
    const std::tm tm = LocalTimeOf(static_cast<std::time_t>(moment));
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
}

std::int64_t NextScheduled(const Timetable& timetable, std::int64_t after, LocalZone& zone) {
    if (timetable.atMinutes.empty()) return after + std::max<std::int64_t>(timetable.everyS, 1);
    // A day before and two after cover any zone's clock changes.
    LocalDate date = zone.DateAt(after - 86'400);
    for (int day = 0; day < 4; ++day, date = NextDay(date)) {
        for (const int minute : timetable.atMinutes) {
            const std::int64_t moment = zone.MomentOf(date, minute);
            if (moment > after) return moment;
        }
    }
    return after + 86'400;
}

Due NextDue(const Timetable& timetable, const DeviceRecord& record, const RetryRule& rule,
            std::int64_t now, LocalZone& zone) {
    if (!record.roundStart) return {now, false};
    // A clock set back leaves moments of the journal in the future: they
    // count as now.
    const std::int64_t roundStart = std::min(*record.roundStart, now);
    const std::int64_t scheduled = NextScheduled(timetable, roundStart, zone);
    if (record.failedTries > 0 && record.failedTries <= rule.retries) {
        const std::int64_t retry = std::min(record.lastTry, now) + rule.pauseS;
        if (retry < scheduled) return {retry, true};
    }
    // Missed while not running: once, now.
    return {scheduled, false};
}

DeviceRecord AfterTry(const DeviceRecord& record, const Due& due, std::int64_t start, bool ok) {
    DeviceRecord next = record;
    if (!due.retry || !record.roundStart) {
        next.roundStart = start;
        next.failedTries = 0;
    }
    next.lastTry = start;
    next.failedTries = ok ? 0 : next.failedTries + 1;
    return next;
}

}  // namespace station
