/*
 * Sorts records into the calendar days of a period and judges each day. SummarizePeriod first lays
 * out one entry for every day, then counts the records into them, and only at the end has
 * SetDayStates compare the days with their neighbours and the bounds. The finished summary is what
 * DaysIn reads to join days of one state into spans, which the text functions then write out. The
 * index of a day is its distance from the first day, and both the counting and the joining rest on
 * that.
 */
#include "archive/period_summary.h"

#include <algorithm>
#include <cstdio>

#include "archive/history_dates.h"

namespace {

std::string DateText(const HistoryDate& date) {
    // Three ints of at most 11 characters, two dots and the terminator make 36, so 40 is enough.
    char text[40];
    std::snprintf(text, sizeof text, "%02d.%02d.%04d", date.day, date.month, date.year);
    return text;
}

// Needs at least one value. The list is taken by value because it is sorted here; an even count
// gives the mean of the middle two, so 40 and 45 give 42.5.
double Median(std::vector<int> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    if (values.size() % 2 == 1) return values[middle];
    return (values[middle - 1] + values[middle]) / 2.0;
}

bool IsPartial(const std::vector<PeriodDay>& days, std::size_t at) {
    std::vector<int> neighbours;
    // Tested before subtracting, since an unsigned index would wrap around below zero.
    const std::size_t first = at >= kPartialNeighbours ? at - kPartialNeighbours : 0;
    const std::size_t last = std::min(days.size() - 1, at + kPartialNeighbours);
    for (std::size_t i = first; i <= last; ++i) {
        if (i != at && days[i].records > 0) neighbours.push_back(days[i].records);
    }
    // Doubling the count avoids a rounded half, and the comparison is strict: with a median of 48,
    // a day of 24 records is not partial and a day of 23 is.
    return !neighbours.empty() && days[at].records * 2 < Median(std::move(neighbours));
}

// The order of the tests decides where several fit: a day after today comes first, then today,
// then days with records. A day before the history's start that does hold records therefore counts
// by them. The counters are added to and not reset, so this runs once per summary.
void SetDayStates(PeriodSummary& summary, const PeriodBounds& bounds) {
    std::vector<PeriodDay>& days = summary.days;
    for (std::size_t i = 0; i < days.size(); ++i) {
        PeriodDay& day = days[i];
        const bool first = bounds.historyStart && day.date == *bounds.historyStart;
        const bool today = bounds.today && day.date == *bounds.today;
        if (bounds.today && day.date > *bounds.today) {
            // A record stamped on a day to come (the device's clock ahead)
            // is still a record; only an empty day has not come yet.
            day.state = day.records > 0 ? DayState::Records : DayState::NotYet;
        } else if (today) {
            day.state = DayState::Current;
        } else if (day.records > 0) {
            day.state = !first && IsPartial(days, i) ? DayState::Partial : DayState::Records;
        } else if (bounds.historyStart && day.date < *bounds.historyStart) {
            day.state = DayState::BeforeHistory;
        } else {
            day.state = DayState::Without;
        }
        switch (day.state) {
            case DayState::Partial:
                ++summary.daysPartial;
                break;
            case DayState::BeforeHistory:
                ++summary.daysBeforeHistory;
                break;
            case DayState::Current:
                ++summary.daysCurrent;
                break;
            case DayState::NotYet:
                ++summary.daysNotYet;
                break;
            case DayState::Without:
                ++summary.daysWithout;
                break;
            case DayState::Records:
                break;
        }
    }
}

}  // namespace

PeriodSummary SummarizePeriod(const std::vector<HistoryRecord>& records, const HistoryDate& from,
                              const HistoryDate& to) {
    // Empty bounds leave just three states possible: Records, Partial and Without.
    return SummarizePeriod(records, from, to, PeriodBounds{});
}

PeriodSummary SummarizePeriod(const std::vector<HistoryRecord>& records, const HistoryDate& from,
                              const HistoryDate& to, const PeriodBounds& bounds) {
    PeriodSummary summary;
    summary.period = {from, to};
    if (!IsCalendarDate(from) || !IsCalendarDate(to) || to < from) return summary;

    const long firstDay = DayNumber(from);
    // Both ends count: 01.03 to 31.03 are 30 days apart and make 31 days.
    const long dayCount = DayNumber(to) - firstDay + 1;
    summary.days.reserve(static_cast<std::size_t>(dayCount));
    for (HistoryDate date = from; date <= to; date = NextDay(date)) summary.days.push_back({date});

    for (const HistoryRecord& record : records) {
        const HistoryDate date = DateOf(record);
        if (date < from || date > to) continue;
        // Checked before the index is worked out, because such a date has no entry in the days.
        if (!IsCalendarDate(date)) {
            ++summary.offCalendar;
            continue;
        }
        // In a period from 01.03, a record of 05.03 goes to index 4.
        PeriodDay& day = summary.days[static_cast<std::size_t>(DayNumber(date) - firstDay)];
        // The first record sets both ends; compared with the initial 0, the lowest value would
        // stay 0 for good.
        if (day.records == 0) {
            ++summary.daysWithRecords;
            day.data0Low = day.data0High = record.data0;
            day.data1Low = day.data1High = record.data1;
        } else {
            day.data0Low = std::min(day.data0Low, record.data0);
            day.data0High = std::max(day.data0High, record.data0);
            day.data1Low = std::min(day.data1Low, record.data1);
            day.data1High = std::max(day.data1High, record.data1);
        }
        ++day.records;
        ++summary.records;
        if (!summary.first || record < *summary.first) summary.first = record;
        if (!summary.last || *summary.last < record) summary.last = record;
    }
    // Has to wait until all records are counted, since a day is also measured against the days
    // after it.
    SetDayStates(summary, bounds);
    return summary;
}

std::vector<DateSpan> DaysWithoutRecords(const PeriodSummary& summary) {
    return DaysIn(summary, DayState::Without);
}

std::vector<DateSpan> DaysIn(const PeriodSummary& summary, DayState state) {
    std::vector<DateSpan> spans;
    bool inSpan = false;
    // Neighbours in the list are neighbours in the calendar, so any day in another state ends the
    // span: 05, 10, 11 and 12 March give one span of a day and one of three.
    for (const PeriodDay& day : summary.days) {
        if (day.state != state) {
            inSpan = false;
        } else if (inSpan) {
            spans.back().last = day.date;
        } else {
            spans.push_back({day.date, day.date});
            inSpan = true;
        }
    }
    return spans;
}

std::optional<DateSpan> SpanOfRecords(const std::vector<HistoryRecord>& records) {
    std::optional<DateSpan> span;
    for (const HistoryRecord& record : records) {
        const HistoryDate date = DateOf(record);
        // An impossible date as an end would make SummarizePeriod turn the whole period down.
        if (!IsCalendarDate(date)) continue;
        if (!span) {
            span = DateSpan{date, date};
        } else {
            span->first = std::min(span->first, date);
            span->last = std::max(span->last, date);
        }
    }
    return span;
}

std::string DateSpanText(const DateSpan& span) {
    if (span.first == span.last) return DateText(span.first);
    return DateText(span.first) + "–" + DateText(span.last);
}

std::string DateSpansText(const std::vector<DateSpan>& spans) {
    std::string text;
    for (const DateSpan& span : spans) {
        if (!text.empty()) text += ", ";
        text += DateSpanText(span);
    }
    return text;
}
