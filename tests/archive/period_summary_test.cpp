// The calendar of history dates, and the summary of a period that the
// period report shows: tables of small histories.

#include "archive/period_summary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "archive/history_dates.h"

namespace {

// Checks the calendar arithmetic and the period summary against tables of small histories. R
// builds one archive record from plain ints, and MarchDays calls it to fill the first days of a
// month. The table tests take one row at a time, run IsCalendarDate or SummarizePeriod on it and
// turn dates, records and day states into short texts or letters, so that a failed comparison
// shows readable days. The expected lists of days pass through DateSpansText, so these cases also
// rely on the span format that DateSpanText's own test pins down. The fixtures hold no state, and
// no row depends on another.
HistoryRecord R(int year, int month, int day, int hour, int minute, int data0 = 0x10,
                int data1 = 0x20) {
    // Seconds are not set below, yet the expected moments end in ":00", so those cases need the
    // record type itself to start second at zero.
    HistoryRecord record;
    record.year = year;
    record.month = static_cast<std::uint8_t>(month);
    // A byte is wide enough for day 200, which the cases outside the calendar use. An argument
    // above 255 would wrap without notice: 300 would become 44.
    record.day = static_cast<std::uint8_t>(day);
    record.hour = static_cast<std::uint8_t>(hour);
    record.minute = static_cast<std::uint8_t>(minute);
    // The defaults 0x10 and 0x20 are why a day of plain records reads "16-16 32-32" in the
    // expected texts: DayText prints them in decimal, and low equals high when the values are all
    // the same.
    record.data0 = static_cast<std::uint8_t>(data0);
    record.data1 = static_cast<std::uint8_t>(data1);
    record.data7 = 0x77;
    return record;
}

// Kept apart from DateSpanText, so a failure message does not depend on the formatter under test.
// Three ints at their widest take 33 characters, and with two dots and the end mark 36, which the
// buffer holds.
std::string DateText(const HistoryDate& date) {
    char text[40];
    std::snprintf(text, sizeof text, "%02d.%02d.%04d", date.day, date.month, date.year);
    return text;
}

// The space between date and time is part of the format, so the two pieces can simply be joined:
// "01.03.2026" and " 23:30:00". The table writes its first and last moments in exactly this form.
std::string MomentText(const HistoryRecord& record) {
    char text[24];
    std::snprintf(text, sizeof text, " %02d:%02d:%02d", record.hour, record.minute, record.second);
    return DateText(DateOf(record)) + text;
}

// ---------------------------------------------------------------- calendar

struct DateCase {
    // Becomes the last part of the test's name through the lambda at the end of the table.
    // googletest wants these names unique within the table and made of letters, digits or
    // underscores.
    const char* name;
    HistoryDate date;
    // Tells about the whole date, while monthDays tells about its month alone: day 200 of June is
    // false here but still has 30 below.
    bool calendar;
    // The days of its month; 0 for no month.
    int monthDays;
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// DateCase. Without it a failure would print the raw bytes of the struct.
void PrintTo(const DateCase& c, std::ostream* os) { *os << c.name; }

class CalendarDate : public ::testing::TestWithParam<DateCase> {};

// Checks the date of the row, then the length of its month, so that a date refused for the wrong
// reason still shows up.
TEST_P(CalendarDate, IsADayOfTheCalendarOrNot) {
    const DateCase& c = GetParam();
    EXPECT_EQ(IsCalendarDate(c.date), c.calendar);
    // A month outside 1 to 12 has no last day to try, so rows such as month 13 carry 0 and stop
    // after the first check.
    if (c.monthDays > 0) {
        // Together with the next line this fixes the month's length from both sides: for February
        // 2026 the 28th must pass and the 29th must fail.
        EXPECT_TRUE(IsCalendarDate({c.date.year, c.date.month, c.monthDays}));
        EXPECT_FALSE(IsCalendarDate({c.date.year, c.date.month, c.monthDays + 1}));
    }
}

// The February rows cover each branch of the Gregorian rule: 2024 divides by 4, 1900 and 2100
// divide by 100 but not by 400, 2000 divides by 400, and 2026 does not divide by 4. The rows with
// day or month 0 guard the lower ends.
INSTANTIATE_TEST_SUITE_P(Dates, CalendarDate,
                         ::testing::Values(DateCase{"LeapDay", {2024, 2, 29}, true, 29},
                                           DateCase{"NoLeapDayIn2026", {2026, 2, 29}, false, 28},
                                           DateCase{"NoLeapDayIn1900", {1900, 2, 29}, false, 28},
                                           DateCase{"LeapDayIn2000", {2000, 2, 29}, true, 29},
                                           DateCase{"NoLeapDayIn2100", {2100, 2, 29}, false, 28},
                                           DateCase{"ThirtyFirstOfApril", {2026, 4, 31}, false, 30},
                                           DateCase{"LastOfDecember", {2026, 12, 31}, true, 31},
                                           DateCase{"DayZero", {2026, 3, 0}, false, 31},
                                           // The archive takes day 200 and month 13 as valid.
                                           DateCase{"Day200", {2026, 6, 200}, false, 30},
                                           DateCase{"Month13", {2026, 13, 1}, false, 0},
                                           DateCase{"MonthZero", {2026, 0, 1}, false, 0}),
                         [](const auto& info) { return info.param.name; });

TEST(DayNumber, CountsDaysFromTheFirstOfJanuary1970) {
    EXPECT_EQ(DayNumber({1970, 1, 1}), 0);
    // From 1970 to 2000 there are 30 * 365 days and 7 leap days, 10957 in all; 31 days of January
    // and 28 of February more give 11016.
    EXPECT_EQ(DayNumber({2000, 2, 29}), 11016);
    // Dates before 1970 count backwards: 70 * 365 days and the 17 leap days from 1904 to 1968 make
    // 25567. 1900 itself adds none.
    EXPECT_EQ(DayNumber({1900, 1, 1}), -25567);
    EXPECT_EQ(DayNumber({2026, 3, 1}), 20513);
    // The parentheses around the expected date are needed: the preprocessor does not treat braces
    // as grouping, so the commas inside would split the macro's arguments.
    EXPECT_EQ(DateOfDayNumber(11016), (HistoryDate{2000, 2, 29}));
    EXPECT_EQ(DateOfDayNumber(-25567), (HistoryDate{1900, 1, 1}));
}

// Ties NextDay, DayNumber and DateOfDayNumber to one another at each step. An error in one of them
// that the few fixed dates miss breaks the chain at the first day it touches.
TEST(DayNumber, FollowsTheCalendarDayByDayOverTwoCenturies) {
    HistoryDate date{1899, 12, 25};
    // Taken from DayNumber once and then only counted up, so the loop compares against an
    // independent count and not against the function's previous answer.
    long number = DayNumber(date);
    // 73200 steps lead from 25.12.1899 to 25.05.2100, so the walk passes the end of February in
    // 1900, 2000 and 2100, the three century years with their different rules.
    for (int i = 0; i < 200 * 366; ++i) {
        const HistoryDate next = NextDay(date);
        // ASSERT and not EXPECT here and in the two checks below: after one wrong day the later
        // ones would fail too, and the test would print thousands of messages.
        ASSERT_TRUE(IsCalendarDate(next)) << DateText(next);
        ASSERT_EQ(DayNumber(next), number + 1) << DateText(next);
        ASSERT_EQ(DateOfDayNumber(number + 1), next) << DateText(next);
        date = next;
        ++number;
    }
}

TEST(DateSpanText, NamesADayOrASpanOfDays) {
    // A span includes both of its ends, so equal ends mean one day and give a single date with no
    // dash.
    EXPECT_EQ(DateSpanText({{2026, 3, 5}, {2026, 3, 5}}), "05.03.2026");
    EXPECT_EQ(DateSpanText({{2025, 12, 31}, {2026, 1, 2}}), "31.12.2025–02.01.2026");
    // Spans are joined by a comma and a space, in the order given. The missing-day lists in the
    // tables below are written in this form.
    EXPECT_EQ(DateSpansText({{{2026, 3, 5}, {2026, 3, 5}}, {{2026, 3, 10}, {2026, 3, 12}}}),
              "05.03.2026, 10.03.2026–12.03.2026");
    // No spans give an empty text, which is how the tables say that a list has no days.
    EXPECT_EQ(DateSpansText({}), "");
}

// ---------------------------------------------------------------- period

struct PeriodCase {
    const char* name;
    // Need not be sorted, and may hold records outside the period or with dates in no calendar.
    std::vector<HistoryRecord> records;
    HistoryDate from;
    // The last day is part of the period: 01.03 to 31.03 has 31 days, and equal from and to make
    // one day.
    HistoryDate to;
    // 0 where the period is refused: the end lies before the start, or an end such as 31.04 is not
    // in the calendar. It is not cut back to 30.04.
    int dayCount;
    // Only the records that fall on a day of the period; those outside it and those in no calendar
    // are not in this number.
    int recordCount;
    // The row with 30.02, 01.03 and 200.03 expects 2 here and 1 in recordCount, so a record is
    // counted in one of the two and not in both.
    int offCalendar;
    // The days with records, as "DD.MM.YYYY n Data0 low-high Data1 low-high".
    std::vector<std::string> days;
    // The days without any, as the report lists them.
    std::string missing;
    // The first and the last record, as MomentText gives them; empty for none.
    std::string first;
    std::string last;
};

void PrintTo(const PeriodCase& c, std::ostream* os) { *os << c.name; }

class Period : public ::testing::TestWithParam<PeriodCase> {};

// Packs a day's count and value ranges into one text, such as "01.03.2026 3 5-9 100-200", so whole
// lists of days can be compared at once. Five ints at their widest and the separators need 61
// characters of the 64.
std::string DayText(const PeriodDay& day) {
    char text[64];
    std::snprintf(text, sizeof text, " %d %d-%d %d-%d", day.records, day.data0Low, day.data0High,
                  day.data1Low, day.data1High);
    return DateText(day.date) + text;
}

// Runs one history through SummarizePeriod and checks the totals, the days and the lists against
// each other as well as against the table.
TEST_P(Period, SaysWhatTheHistoryHoldsForIt) {
    const PeriodCase& c = GetParam();
    // No bounds are passed, so in this table a day with no records is simply without records; it
    // is never before the history or still to come.
    const PeriodSummary summary = SummarizePeriod(c.records, c.from, c.to);
    EXPECT_EQ(summary.DayCount(), c.dayCount);
    EXPECT_EQ(summary.records, c.recordCount);
    EXPECT_EQ(summary.offCalendar, c.offCalendar);

    std::vector<std::string> days;
    int sum = 0;
    // Walks the calendar beside the summary from the period's first day. It advances by NextDay
    // and not from the day just seen, so a skipped or doubled day cannot go unnoticed. For a
    // refused period the loop does not run.
    HistoryDate expected = c.from;
    for (const PeriodDay& day : summary.days) {
        EXPECT_EQ(day.date, expected) << "the period's days in order, none left out";
        expected = NextDay(expected);
        sum += day.records;
        // The summary also holds the days without records; the table lists only the others, so the
        // empty ones are dropped here and checked through the missing list.
        if (day.records > 0) days.push_back(DayText(day));
    }
    EXPECT_EQ(days, c.days);
    EXPECT_EQ(summary.daysWithRecords, static_cast<int>(c.days.size()));
    // In the March row 31 days less 10 with records leave 21, which matches its missing list: 1
    // day, then 3, then 17.
    EXPECT_EQ(summary.DaysWithout(), c.dayCount - static_cast<int>(c.days.size()));
    // The counts of the single days must add up to the total, so no record is counted on two days
    // or only in the total.
    EXPECT_EQ(sum, c.recordCount);
    EXPECT_EQ(DateSpansText(DaysWithoutRecords(summary)), c.missing);
    // Tests for a first record before reading it: where no record counts, there is none, and the
    // table holds an empty text.
    EXPECT_EQ(summary.first ? MomentText(*summary.first) : "", c.first);
    EXPECT_EQ(summary.last ? MomentText(*summary.last) : "", c.last);
}

// The rows fill PeriodCase by position. The three numbers are days, records and records off the
// calendar; swapping two of them still compiles, so keep the order of the fields. In the first row
// the 1st has Data0 values 5, 9 and 7 and Data1 values 200, 100 and 150, in no order, hence "5-9
// 100-200".
INSTANTIATE_TEST_SUITE_P(
    Histories, Period,
    ::testing::Values(PeriodCase{"MonthWithMissingDays",
                                 {R(2026, 3, 1, 0, 0, 5, 200), R(2026, 3, 1, 0, 30, 9, 100),
                                  R(2026, 3, 1, 23, 30, 7, 150), R(2026, 3, 2, 12, 0),
                                  R(2026, 3, 3, 12, 0), R(2026, 3, 4, 12, 0), R(2026, 3, 6, 12, 0),
                                  R(2026, 3, 7, 12, 0), R(2026, 3, 8, 12, 0), R(2026, 3, 9, 12, 0),
                                  R(2026, 3, 13, 12, 0), R(2026, 3, 31, 23, 30, 0, 255)},
                                 {2026, 3, 1},
                                 {2026, 3, 31},
                                 31,
                                 12,
                                 0,
                                 {"01.03.2026 3 5-9 100-200", "02.03.2026 1 16-16 32-32",
                                  "03.03.2026 1 16-16 32-32", "04.03.2026 1 16-16 32-32",
                                  "06.03.2026 1 16-16 32-32", "07.03.2026 1 16-16 32-32",
                                  "08.03.2026 1 16-16 32-32", "09.03.2026 1 16-16 32-32",
                                  "13.03.2026 1 16-16 32-32", "31.03.2026 1 0-0 255-255"},
                                 "05.03.2026, 10.03.2026–12.03.2026, 14.03.2026–30.03.2026",
                                 "01.03.2026 00:00:00",
                                 "31.03.2026 23:30:00"},
                      PeriodCase{"NoRecords",
                                 {},
                                 {2026, 3, 1},
                                 {2026, 3, 31},
                                 31,
                                 0,
                                 0,
                                 {},
                                 "01.03.2026–31.03.2026",
                                 "",
                                 ""},
                      PeriodCase{"RecordsOutsideThePeriodAreLeftOut",
                                 {R(2026, 2, 28, 23, 30), R(2026, 3, 1, 0, 0), R(2026, 3, 2, 0, 0),
                                  R(2025, 3, 1, 12, 0), R(2026, 3, 3, 0, 0)},
                                 {2026, 3, 1},
                                 {2026, 3, 2},
                                 2,
                                 2,
                                 0,
                                 {"01.03.2026 1 16-16 32-32", "02.03.2026 1 16-16 32-32"},
                                 "",
                                 "01.03.2026 00:00:00",
                                 "02.03.2026 00:00:00"},
                      PeriodCase{"LeapFebruary",
                                 {R(2024, 2, 29, 10, 0), R(2024, 3, 1, 10, 0)},
                                 {2024, 2, 1},
                                 {2024, 3, 1},
                                 30,
                                 2,
                                 0,
                                 {"29.02.2024 1 16-16 32-32", "01.03.2024 1 16-16 32-32"},
                                 "01.02.2024–28.02.2024",
                                 "29.02.2024 10:00:00",
                                 "01.03.2024 10:00:00"},
                      PeriodCase{"FebruaryOfACommonYear",
                                 {R(2026, 2, 28, 10, 0), R(2026, 3, 1, 10, 0)},
                                 {2026, 2, 27},
                                 {2026, 3, 1},
                                 3,
                                 2,
                                 0,
                                 {"28.02.2026 1 16-16 32-32", "01.03.2026 1 16-16 32-32"},
                                 "27.02.2026",
                                 "28.02.2026 10:00:00",
                                 "01.03.2026 10:00:00"},
                      PeriodCase{"AcrossNewYear",
                                 {R(2025, 12, 30, 8, 0, 1, 1), R(2025, 12, 30, 9, 0, 3, 2),
                                  R(2026, 1, 2, 8, 0, 4, 4)},
                                 {2025, 12, 29},
                                 {2026, 1, 2},
                                 5,
                                 3,
                                 0,
                                 {"30.12.2025 2 1-3 1-2", "02.01.2026 1 4-4 4-4"},
                                 "29.12.2025, 31.12.2025–01.01.2026",
                                 "30.12.2025 08:00:00",
                                 "02.01.2026 08:00:00"},
                      // Records come in any order: the day counts and the first and the
                      // last do not rely on it.
                      PeriodCase{"RecordsInAnyOrder",
                                 {R(2026, 5, 3, 8, 0, 2, 2), R(2026, 5, 1, 9, 0, 1, 1),
                                  R(2026, 5, 3, 7, 0, 9, 9), R(2026, 5, 1, 8, 59, 4, 4)},
                                 {2026, 5, 1},
                                 {2026, 5, 3},
                                 3,
                                 4,
                                 0,
                                 {"01.05.2026 2 1-4 1-4", "03.05.2026 2 2-9 2-9"},
                                 "02.05.2026",
                                 "01.05.2026 08:59:00",
                                 "03.05.2026 08:00:00"},
                      // Day 200 and 30.02 are valid in the archive but lie on no day.
                      PeriodCase{"DatesInNoCalendar",
                                 {R(2026, 2, 30, 1, 0), R(2026, 3, 1, 1, 0), R(2026, 3, 200, 1, 0)},
                                 {2026, 2, 1},
                                 {2026, 4, 30},
                                 89,
                                 1,
                                 2,
                                 {"01.03.2026 1 16-16 32-32"},
                                 "01.02.2026–28.02.2026, 02.03.2026–30.04.2026",
                                 "01.03.2026 01:00:00",
                                 "01.03.2026 01:00:00"},
                      PeriodCase{"OneDay",
                                 {R(2026, 7, 15, 0, 0), R(2026, 7, 15, 23, 59)},
                                 {2026, 7, 15},
                                 {2026, 7, 15},
                                 1,
                                 2,
                                 0,
                                 {"15.07.2026 2 16-16 32-32"},
                                 "",
                                 "15.07.2026 00:00:00",
                                 "15.07.2026 23:59:00"},
                      PeriodCase{"EndBeforeStart",
                                 {R(2026, 3, 2, 0, 0)},
                                 {2026, 3, 3},
                                 {2026, 3, 1},
                                 0,
                                 0,
                                 0,
                                 {},
                                 "",
                                 "",
                                 ""},
                      PeriodCase{"EndNotInTheCalendar",
                                 {R(2026, 4, 2, 0, 0)},
                                 {2026, 4, 1},
                                 {2026, 4, 31},
                                 0,
                                 0,
                                 0,
                                 {},
                                 "",
                                 "",
                                 ""}),
    [](const auto& info) { return info.param.name; });

// ---------------------------------------------------------------- day states

// Records on the given days of March 2026, `counts[d]` on day d + 1, at
// half-hour steps from midnight.
std::vector<HistoryRecord> MarchDays(const std::vector<int>& counts) {
    // A day takes at most 48 records: the 48th gets 23:30, and one more would be stamped with hour
    // 24. The list must not be longer than the month.
    std::vector<HistoryRecord> records;
    for (std::size_t d = 0; d < counts.size(); ++d) {
        for (int i = 0; i < counts[d]; ++i) {
            // Two records share an hour: i = 5 gives 02:30, from 5 / 2 = 2 and 5 % 2 * 30 = 30,
            // where the remainder is taken before the product.
            records.push_back(R(2026, 3, static_cast<int>(d) + 1, i / 2, i % 2 * 30));
        }
    }
    return records;
}

// The letters and the lists describe the same days twice, so they must agree within a row:
// "RRWRRCNNNN" needs 03.03.2026 in without and 07.03.2026–10.03.2026 in notYet. Days with R or C
// appear in no list.
struct DayStateCase {
    const char* name;
    // Records per day from 01.03.2026; days past the list have none.
    std::vector<int> counts;
    // The period is 01.03.2026 to 10.03.2026.
    PeriodBounds bounds;
    // One letter a day: R records, P partial, W without, B before the
    // history, C current, N not yet.
    const char* states;
    // The report's lists of days in those states.
    const char* without;
    const char* partial;
    const char* before;
    const char* notYet;
};

void PrintTo(const DayStateCase& c, std::ostream* os) { *os << c.name; }

// Has no default label, so a compiler that warns about unhandled enumerators points here when a
// state is added.
char StateLetter(DayState state) {
    switch (state) {
        case DayState::Records:
            return 'R';
        case DayState::Partial:
            return 'P';
        case DayState::Without:
            return 'W';
        case DayState::BeforeHistory:
            return 'B';
        case DayState::Current:
            return 'C';
        case DayState::NotYet:
            return 'N';
    }
    // Reached only by a value that matches none of the cases above. No expected string contains
    // this character, so such a day fails the comparison.
    return '?';
}

class DayStates : public ::testing::TestWithParam<DayStateCase> {};

// Checks the state of each of the ten days, then the lists and counters that the summary offers
// for those states.
TEST_P(DayStates, TellDaysWithoutRecordsFromDaysThatHadNone) {
    const DayStateCase& c = GetParam();
    const PeriodSummary summary =
        SummarizePeriod(MarchDays(c.counts), {2026, 3, 1}, {2026, 3, 10}, c.bounds);
    std::string states;
    for (const PeriodDay& day : summary.days) states += StateLetter(day.state);
    EXPECT_EQ(states, c.states);
    // With bounds, a day can have no records and still be missing from this list: days before the
    // history, today and days to come are told apart from a real gap.
    EXPECT_EQ(DateSpansText(DaysWithoutRecords(summary)), c.without);
    EXPECT_EQ(DateSpansText(DaysIn(summary, DayState::Partial)), c.partial);
    EXPECT_EQ(DateSpansText(DaysIn(summary, DayState::BeforeHistory)), c.before);
    EXPECT_EQ(DateSpansText(DaysIn(summary, DayState::NotYet)), c.notYet);
    // Counts the letters that came from the summary, not the expected ones, so the checks below
    // compare the summary's counters with its own days even when the row's states differ.
    const auto count = [&](char letter) {
        return static_cast<int>(std::count(states.begin(), states.end(), letter));
    };
    EXPECT_EQ(summary.DaysWithout(), count('W'));
    // A partial day still has records, so it is not among the days without. Half of 48 is 24: the
    // day with 23 records is partial, the day with 24 is not.
    EXPECT_EQ(summary.daysPartial, count('P'));
    EXPECT_EQ(summary.daysBeforeHistory, count('B'));
    // Today is C whatever it holds: with 20 records, which would be partial among days of 48, and
    // with none.
    EXPECT_EQ(summary.daysCurrent, count('C'));
    // A day after today is N only while it is empty. The two records on the 7th, with the 6th as
    // today, make that day R, and not P either.
    EXPECT_EQ(summary.daysNotYet, count('N'));
    // Days without records alone are no reason for a note: the first row has a W and otherwise
    // only R, and expects false.
    EXPECT_EQ(summary.HasDayNotes(), count('P') + count('B') + count('C') + count('N') > 0);
}

// In the rows' bounds the first date is the day the history began and the second is today. With
// kMarch1 and kMarch6 no day is before the history, the 6th is current and the 7th is the first to
// come.
const HistoryDate kMarch1{2026, 3, 1};
const HistoryDate kMarch4{2026, 3, 4};
const HistoryDate kMarch6{2026, 3, 6};

// On the busy-neighbour row, take a day of 4 against the other nine: their mean is 80 / 9, about
// 8.9, and half of that would make the day partial, while half of the median 4 is 2 and leaves it
// R. On the first-day row, the 3 records of the 4th stay R beside days of 48 because the history
// began that day.
INSTANTIATE_TEST_SUITE_P(Periods, DayStates,
                         ::testing::Values(
                             // Without bounds, as a file's ring: a day with none is without.
                             DayStateCase{"NoBoundsAsBefore",
                                          {48, 48, 0, 48, 48, 48, 48, 48, 48, 48},
                                          {},
                                          "RRWRRRRRRR",
                                          "03.03.2026",
                                          "",
                                          "",
                                          ""},
                             // The month has not ended: the days after today are to come, today
                             // is not over, only the passed day without records is without.
                             DayStateCase{"AMonthThatHasNotEnded",
                                          {48, 48, 0, 48, 48, 20},
                                          {kMarch1, kMarch6},
                                          "RRWRRCNNNN",
                                          "03.03.2026",
                                          "",
                                          "",
                                          "07.03.2026–10.03.2026"},
                             DayStateCase{"TodayWithoutRecordsYet",
                                          {48, 48, 48, 48, 48},
                                          {kMarch1, kMarch6},
                                          "RRRRRCNNNN",
                                          "",
                                          "",
                                          "",
                                          "07.03.2026–10.03.2026"},
                             // The history began on the 4th: the days before it lost nothing.
                             DayStateCase{"BeforeTheHistoryBegan",
                                          {0, 0, 0, 10, 48, 48, 0, 48, 48, 48},
                                          {kMarch4, HistoryDate{2026, 4, 1}},
                                          "BBBRRRWRRR",
                                          "07.03.2026",
                                          "",
                                          "01.03.2026–03.03.2026",
                                          ""},
                             // Fewer than half the median of the neighbours with records.
                             DayStateCase{"PartialDays",
                                          {48, 48, 23, 48, 48, 24, 48, 48, 1, 2},
                                          {kMarch1, HistoryDate{2026, 4, 1}},
                                          "RRPRRRRRPP",
                                          "",
                                          "03.03.2026, 09.03.2026–10.03.2026",
                                          "",
                                          ""},
                             // The median, not the mean: one busy neighbour does not make the
                             // others' days partial.
                             DayStateCase{"OneBusyNeighbourMovesNothing",
                                          {4, 4, 4, 48, 4, 4, 4, 4, 4, 4},
                                          {kMarch1, HistoryDate{2026, 4, 1}},
                                          "RRRRRRRRRR",
                                          "",
                                          "",
                                          "",
                                          ""},
                             // A day alone, with no neighbour with records, is no partial day.
                             DayStateCase{"ADayAloneIsNotPartial",
                                          {0, 0, 0, 0, 0, 1},
                                          {kMarch1, HistoryDate{2026, 4, 1}},
                                          "WWWWWRWWWW",
                                          "01.03.2026–05.03.2026, 07.03.2026–10.03.2026",
                                          "",
                                          "",
                                          ""},
                             // The history's first day begins within the day: never partial.
                             DayStateCase{"TheFirstDayOfTheHistoryIsNotPartial",
                                          {0, 0, 0, 3, 48, 48, 48, 48, 48, 48},
                                          {kMarch4, HistoryDate{2026, 4, 1}},
                                          "BBBRRRRRRR",
                                          "",
                                          "",
                                          "01.03.2026–03.03.2026",
                                          ""},
                             // A device clock ahead stamps records on a day to come: they count.
                             DayStateCase{"RecordsOnADayToComeCount",
                                          {48, 48, 48, 48, 48, 48, 2},
                                          {kMarch1, kMarch6},
                                          "RRRRRCRNNN",
                                          "",
                                          "",
                                          "",
                                          "08.03.2026–10.03.2026"},
                             // A report of a period entirely to come, or entirely before.
                             DayStateCase{"APeriodToCome",
                                          {},
                                          {HistoryDate{2026, 2, 1}, HistoryDate{2026, 2, 20}},
                                          "NNNNNNNNNN",
                                          "",
                                          "",
                                          "",
                                          "01.03.2026–10.03.2026"},
                             DayStateCase{"APeriodBeforeTheHistory",
                                          {},
                                          {HistoryDate{2026, 5, 1}, HistoryDate{2026, 6, 20}},
                                          "BBBBBBBBBB",
                                          "",
                                          "",
                                          "01.03.2026–10.03.2026",
                                          ""}),
                         [](const auto& info) { return info.param.name; });

// The days of a period come from the calendar alone, so an empty history still has its full count.
TEST(PeriodDays, AYearHasItsCalendarDays) {
    EXPECT_EQ(SummarizePeriod({}, {2024, 1, 1}, {2024, 12, 31}).DayCount(), 366);
    EXPECT_EQ(SummarizePeriod({}, {2026, 1, 1}, {2026, 12, 31}).DayCount(), 365);
    // Ends on the last day of February 2100, which is no leap year; a rule that only divides by 4
    // would still count 365 here, since the 29th would lie after the end.
    EXPECT_EQ(SummarizePeriod({}, {2099, 3, 1}, {2100, 2, 28}).DayCount(), 365);
}

TEST(SpanOfRecords, TakesTheCalendarDatesOfAllRecords) {
    EXPECT_FALSE(SpanOfRecords({}));
    // A record whose date is in no calendar does not start a span, so a history of nothing else
    // has none, just like an empty one.
    EXPECT_FALSE(SpanOfRecords({R(2026, 2, 30, 0, 0)}));
    // The earliest record stands in the middle and the latest at the front, so taking the ends of
    // the list in place of the smallest and largest date would fail.
    const auto span =
        SpanOfRecords({R(2026, 3, 2, 0, 0), R(2025, 12, 31, 0, 0), R(2026, 1, 1, 0, 0)});
    // Has to stop the test here, because the next line reads the span's value.
    ASSERT_TRUE(span);
    EXPECT_EQ(*span, (DateSpan{{2025, 12, 31}, {2026, 3, 2}}));
}

}  // namespace
