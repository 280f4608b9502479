#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "archive/history_record.h"

// A stretch of calendar days, both ends included.
struct DateSpan {
    HistoryDate first;
    HistoryDate last;

    bool operator==(const DateSpan&) const = default;
};

// One calendar day of a period.
struct PeriodDay {
    HistoryDate date;
    int records = 0;
    // The lowest and highest Data0 and Data1 of the day's records; 0 when
    // it has none.
    std::uint8_t data0Low = 0;
    std::uint8_t data0High = 0;
    std::uint8_t data1Low = 0;
    std::uint8_t data1High = 0;

    bool operator==(const PeriodDay&) const = default;
};

// What a history holds for a period of calendar days: what the period
// report says.
struct PeriodSummary {
    DateSpan period;
    // Every calendar day of the period in order, those without records
    // included; none when the period is not one (see SummarizePeriod).
    std::vector<PeriodDay> days;
    // Records on the period's days.
    int records = 0;
    int daysWithRecords = 0;
    // Records within the period whose date is in no calendar (the archive
    // counts day 200 or 30.02 as valid): counted here and on no day.
    int offCalendar = 0;
    // The earliest and the latest record on the period's days.
    std::optional<HistoryRecord> first;
    std::optional<HistoryRecord> last;

    int DayCount() const { return static_cast<int>(days.size()); }
    int DaysWithout() const { return DayCount() - daysWithRecords; }
};

// The period from `from` to `to`, both calendar dates with `from` not after
// `to`; for any other pair the summary has no days and counts nothing.
// `records` are taken in any order (the history gives them ascending);
// those outside the period are left out.
PeriodSummary SummarizePeriod(const std::vector<HistoryRecord>& records, const HistoryDate& from,
                              const HistoryDate& to);

// The days without records, consecutive ones joined into one span.
std::vector<DateSpan> DaysWithoutRecords(const PeriodSummary& summary);

// The first and the last calendar date among `records`, for a period that
// takes in all of them; none when no record has a calendar date.
std::optional<DateSpan> SpanOfRecords(const std::vector<HistoryRecord>& records);

// "01.03.2026" for a span of one day, "01.03.2026–03.03.2026" for longer.
std::string DateSpanText(const DateSpan& span);
// The spans one after another: "05.03.2026, 10.03.2026–12.03.2026".
std::string DateSpansText(const std::vector<DateSpan>& spans);
