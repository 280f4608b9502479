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

// What a day of a period is to its report.
enum class DayState {
    Records,        // it has records
    Partial,        // it has records, but far fewer than its neighbours
    Without,        // it has passed, within the history, and has no records
    BeforeHistory,  // before the day of the history's first record
    Current,        // today: not over yet, so neither without records nor partial
    NotYet,         // after today
};

// One calendar day of a period.
struct PeriodDay {
    HistoryDate date;
    int records = 0;
    DayState state = DayState::Without;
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
    // Days in each state but Records.
    int daysWithout = 0;
    int daysPartial = 0;
    int daysBeforeHistory = 0;
    int daysCurrent = 0;
    int daysNotYet = 0;
    // Records within the period whose date is in no calendar (the archive
    // counts day 200 or 30.02 as valid): counted here and on no day.
    int offCalendar = 0;
    // The earliest and the latest record on the period's days.
    std::optional<HistoryRecord> first;
    std::optional<HistoryRecord> last;

    int DayCount() const { return static_cast<int>(days.size()); }
    int DaysWithout() const { return daysWithout; }
    // Whether some day is more than with or without records.
    bool HasDayNotes() const {
        return daysPartial + daysBeforeHistory + daysCurrent + daysNotYet > 0;
    }
};

// What a period's days are measured against. With neither, every day
// without records is just that, as for a file's ring.
struct PeriodBounds {
    // The day of the history's first record: days before it are not
    // without records, the history had not begun.
    std::optional<HistoryDate> historyStart;
    // The day the report is made (the injected clock's): later days have
    // not come yet.
    std::optional<HistoryDate> today;
};

// A day with records is partial when it has fewer than half the median of
// the records of its neighbours with records, up to kPartialNeighbours days
// on each side within the period: a read that stopped, a device switched
// off for hours. A day without such neighbours, the history's first day
// and today are never partial (the first and the last begin or end within
// the day by their nature).
inline constexpr int kPartialNeighbours = 3;

// The period from `from` to `to`, both calendar dates with `from` not after
// `to`; for any other pair the summary has no days and counts nothing.
// `records` are taken in any order (the history gives them ascending);
// those outside the period are left out.
PeriodSummary SummarizePeriod(const std::vector<HistoryRecord>& records, const HistoryDate& from,
                              const HistoryDate& to);
// The same, each day given its state against `bounds`.
PeriodSummary SummarizePeriod(const std::vector<HistoryRecord>& records, const HistoryDate& from,
                              const HistoryDate& to, const PeriodBounds& bounds);

// The spans of the period's days in `state`, consecutive ones joined.
std::vector<DateSpan> DaysIn(const PeriodSummary& summary, DayState state);

// The days without records (DayState::Without), consecutive ones joined
// into one span.
std::vector<DateSpan> DaysWithoutRecords(const PeriodSummary& summary);

// The first and the last calendar date among `records`, for a period that
// takes in all of them; none when no record has a calendar date.
std::optional<DateSpan> SpanOfRecords(const std::vector<HistoryRecord>& records);

// "01.03.2026" for a span of one day, "01.03.2026–03.03.2026" for longer.
std::string DateSpanText(const DateSpan& span);
// The spans one after another: "05.03.2026, 10.03.2026–12.03.2026".
std::string DateSpansText(const std::vector<DateSpan>& spans);
