#include "archive/period_summary.h"

#include <algorithm>
#include <cstdio>

#include "archive/history_dates.h"

namespace {

std::string DateText(const HistoryDate& date) {
    char text[40];
    std::snprintf(text, sizeof text, "%02d.%02d.%04d", date.day, date.month, date.year);
    return text;
}

}  // namespace

PeriodSummary SummarizePeriod(const std::vector<HistoryRecord>& records, const HistoryDate& from,
                              const HistoryDate& to) {
    PeriodSummary summary;
    summary.period = {from, to};
    if (!IsCalendarDate(from) || !IsCalendarDate(to) || to < from) return summary;

    const long firstDay = DayNumber(from);
    const long dayCount = DayNumber(to) - firstDay + 1;
    summary.days.reserve(static_cast<std::size_t>(dayCount));
    for (HistoryDate date = from; date <= to; date = NextDay(date)) summary.days.push_back({date});

    for (const HistoryRecord& record : records) {
        const HistoryDate date = DateOf(record);
        if (date < from || date > to) continue;
        if (!IsCalendarDate(date)) {
            ++summary.offCalendar;
            continue;
        }
        PeriodDay& day = summary.days[static_cast<std::size_t>(DayNumber(date) - firstDay)];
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
    return summary;
}

std::vector<DateSpan> DaysWithoutRecords(const PeriodSummary& summary) {
    std::vector<DateSpan> spans;
    bool inSpan = false;
    for (const PeriodDay& day : summary.days) {
        if (day.records > 0) {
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
