// The year rule: each record's year from the day it goes into the history,
// walking from the newest record to older ones. Pure: runs on both systems.
#include "archive/history_years.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "archive/history_text.h"
#include "history_test_support.h"

namespace {

using history_test::Record;
using history_test::RingOf;

struct YearCase {
    const char* name;
    HistoryDate today;
    // Day and month of each record, newest first, as "dd.mm".
    std::vector<const char*> dates;
    std::vector<int> years;
};

void PrintTo(const YearCase& c, std::ostream* os) { *os << c.name; }

MonthDay Parse(const char* text) {
    MonthDay date;
    std::sscanf(text, "%d.%d", &date.day, &date.month);
    return date;
}

class YearRule : public ::testing::TestWithParam<YearCase> {};

TEST_P(YearRule, GivesEachRecordItsYear) {
    const YearCase& c = GetParam();
    std::vector<MonthDay> dates;
    for (const char* text : c.dates) dates.push_back(Parse(text));

    const std::vector<int> years = YearsOfDates(dates, c.today);

    EXPECT_EQ(years, c.years);
    // Never a date after the day the records went in.
    for (std::size_t i = 0; i < years.size(); ++i) {
        const HistoryDate date{years[i], dates[i].month, dates[i].day};
        EXPECT_LE(date, c.today) << c.dates[i] << "." << years[i];
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, YearRule,
    ::testing::Values(
        YearCase{"NothingToDate", {2026, 6, 15}, {}, {}},
        YearCase{"AllBeforeTodayInItsYear",
                 {2026, 6, 15},
                 {"15.06", "14.06", "01.06", "28.05"},
                 {2026, 2026, 2026, 2026}},
        YearCase{"NewYearInsideTheRing",
                 {2026, 1, 10},
                 {"10.01", "01.01", "31.12", "30.12"},
                 {2026, 2026, 2025, 2025}},
        YearCase{"ReadOnNewYearsDayBeforeItsFirstRecord",
                 {2026, 1, 1},
                 {"31.12", "30.12"},
                 {2025, 2025}},
        YearCase{"ReadOnNewYearsEve", {2025, 12, 31}, {"31.12", "01.01"}, {2025, 2025}},
        YearCase{"TwentyNinthOfFebruaryInALeapYear",
                 {2028, 3, 2},
                 {"02.03", "01.03", "29.02", "28.02"},
                 {2028, 2028, 2028, 2028}},
        YearCase{"ReadOnTheTwentyNinthOfFebruary",
                 {2028, 2, 29},
                 {"29.02", "28.02", "31.12"},
                 {2028, 2028, 2027}},
        YearCase{"TwentyNinthOfFebruaryBehindNewYear",
                 {2029, 1, 15},
                 {"15.01", "31.12", "29.02", "28.02"},
                 {2029, 2028, 2028, 2028}},
        YearCase{"NewestAfterTodayGoesBackAYear", {2026, 6, 15}, {"16.06", "10.06"}, {2025, 2025}},
        YearCase{"ClockSetAheadNeverGivesAFutureDate",
                 {2026, 3, 1},
                 {"20.12", "19.12", "28.02", "27.02"},
                 {2025, 2025, 2025, 2025}},
        YearCase{"ClockSetBackAndForthCostsAYearEachJump",
                 {2026, 6, 15},
                 {"15.06", "01.07", "30.06", "20.06", "25.06"},
                 {2026, 2025, 2025, 2025, 2024}},
        YearCase{"OneJumpForwardIsOneNewYear",
                 {2026, 6, 15},
                 {"15.06", "01.01", "20.12", "10.06"},
                 {2026, 2026, 2025, 2025}},
        YearCase{"SameDayWhateverTheTimes", {2026, 6, 15}, {"15.06", "15.06"}, {2026, 2026}},
        YearCase{"DaysAndMonthsBeyondTheCalendar",
                 {2026, 6, 15},
                 {"05.13", "200.06", "01.06"},
                 {2025, 2025, 2025}}),
    [](const ::testing::TestParamInfo<YearCase>& info) { return std::string(info.param.name); });

TEST(HistoryRecordsOf, TakesTheValidRecordsOldestFirstWithTheirYears) {
    ArchiveImage image = RingOf({Record(2025, 12, 31, 23, 30), Record(2026, 1, 1, 0, 0),
                                 Record(2026, 1, 1, 0, 30), Record(2026, 1, 2, 8, 0)});
    // An invalid record among them: the device's bad hour.
    ArchiveRecord invalid = history_test::ArchiveRecordOf(Record(2026, 1, 1, 0, 15));
    invalid.Hour = 24;
    image.SlotAt(8) = ToStoredForm(invalid);

    const std::vector<HistoryRecord> records = HistoryRecordsOf(image, {2026, 1, 2});

    const std::vector<HistoryRecord> expected = {
        Record(2025, 12, 31, 23, 30), Record(2026, 1, 1, 0, 30), Record(2026, 1, 2, 8, 0)};
    EXPECT_EQ(records, expected);
}

TEST(HistoryRecordsOf, NeverFilledGivesNone) {
    EXPECT_TRUE(HistoryRecordsOf(ArchiveImage::NeverFilled(), {2026, 1, 2}).empty());
}

struct DateCase {
    const char* text;
    std::optional<HistoryDate> date;
};

void PrintTo(const DateCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class HistoryDateParsing : public ::testing::TestWithParam<DateCase> {};

TEST_P(HistoryDateParsing, TakesCalendarDatesOnly) {
    EXPECT_EQ(ParseHistoryDate(GetParam().text), GetParam().date) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Table, HistoryDateParsing,
    ::testing::Values(DateCase{"01.03.2026", HistoryDate{2026, 3, 1}},
                      DateCase{"1.3.2026", HistoryDate{2026, 3, 1}},
                      DateCase{"29.02.2028", HistoryDate{2028, 2, 29}},
                      DateCase{"29.02.2026", std::nullopt}, DateCase{"31.04.2026", std::nullopt},
                      DateCase{"00.01.2026", std::nullopt}, DateCase{"01.13.2026", std::nullopt},
                      DateCase{"01.03.26", std::nullopt}, DateCase{"01.03.2026.", std::nullopt},
                      DateCase{" 01.03.2026", std::nullopt}, DateCase{"", std::nullopt}));

}  // namespace
