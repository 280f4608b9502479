// The year rule: each record's year from the records the history shares
// with the ring, or from the moment it goes into the history, walking from
// the newest record to older ones. Pure: runs on both systems.
#include "archive/history_years.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "archive/history_text.h"
#include "history_test_support.h"

namespace {

using history_test::Moment;
using history_test::Record;
using history_test::RingOf;

// ----- The walk through the ring: years relative to the newest -----

struct WalkCase {
    // Ends up in the test's name, so it may hold only letters, digits and underscores, and must
    // differ from the other names in its table.
    const char* name;
    // Day and month of each record, newest first, as "dd.mm".
    std::vector<const char*> dates;
    std::vector<int> years;  // the newest in 2026
};

void PrintTo(const WalkCase& c, std::ostream* os) { *os << c.name; }

// Takes "31.12" as day 31, month 12; %d reads base ten, so leading zeros as in "01.07" do no harm.
MonthDay Parse(const char* text) {
    MonthDay date;
    std::sscanf(text, "%d.%d", &date.day, &date.month);
    return date;
}

class RingWalk : public ::testing::TestWithParam<WalkCase> {};

// Feeds bare days and months, so no time of day can play a part. The newest date is given its
// year, and the older ones must get theirs from their order alone.
TEST_P(RingWalk, GoesBackAYearWhereTheDateJumpsForward) {
    const WalkCase& c = GetParam();
    std::vector<MonthDay> dates;
    for (const char* text : c.dates) dates.push_back(Parse(text));

    EXPECT_EQ(YearsOfDates(dates, 2026), c.years);
}

// Going from newest to older, a year comes off wherever the older date falls later in the calendar
// than the one listed before it. For 15.06, 01.07, 30.06, 20.06, 25.06 that happens at 01.07,
// giving 2025, and again at 25.06, giving 2024; equal dates take nothing off. A clock that was set
// back looks just like a New Year here, so each such jump costs a year.
INSTANTIATE_TEST_SUITE_P(
    Table, RingWalk,
    ::testing::Values(WalkCase{"NothingToDate", {}, {}},
                      WalkCase{"NewYearInsideTheRing",
                               {"10.01", "01.01", "31.12", "30.12"},
                               {2026, 2026, 2025, 2025}},
                      WalkCase{"ClockSetBackAndForthCostsAYearEachJump",
                               {"15.06", "01.07", "30.06", "20.06", "25.06"},
                               {2026, 2025, 2025, 2025, 2024}},
                      WalkCase{"OneJumpForwardIsOneNewYear",
                               {"15.06", "01.01", "20.12", "10.06"},
                               {2026, 2026, 2025, 2025}},
                      WalkCase{"SameDayWhateverTheTimes", {"15.06", "15.06"}, {2026, 2026}}),
    [](const ::testing::TestParamInfo<WalkCase>& info) { return std::string(info.param.name); });

// ----- The year rule: the history's years, or the moment of adding -----

struct RuleCase {
    const char* name;
    // Gives the years when the ring shares no record with `history`; shared records outweigh it.
    LocalDateTime moment;
    // What the history holds already, as "dd.mm.yyyy hh:mm".
    std::vector<const char*> history;
    // The ring, oldest first, as "dd.mm hh:mm".
    std::vector<const char*> ring;
    // The records with their years, oldest first, as "dd.mm.yyyy hh:mm".
    std::vector<const char*> dated;
    // Ring records that must be left out of `dated` because their date does not exist; rows
    // without such a date leave it at 0.
    int impossible = 0;
};

void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.name; }

HistoryRecord ParseRecord(const char* text) {
    int day = 0, month = 0, year = 0, hour = 0, minute = 0;
    // A text without a year stops the first format early: in "14.06 10:00" a space stands where
    // the second dot should be, so sscanf returns 2, not 5, and the shorter format reads the text
    // again from its start. The year then stays 0.
    if (std::sscanf(text, "%d.%d.%d %d:%d", &day, &month, &year, &hour, &minute) != 5) {
        std::sscanf(text, "%d.%d %d:%d", &day, &month, &hour, &minute);
    }
    // No range check here: day 200 and month 13 must get through to DateRing, and both fit the
    // record's bytes. Seconds and data take Record's defaults, so parsed records differ in date
    // and time alone.
    return Record(year, month, day, hour, minute);
}

std::vector<HistoryRecord> ParseRecords(const std::vector<const char*>& texts) {
    std::vector<HistoryRecord> records;
    for (const char* text : texts) records.push_back(ParseRecord(text));
    return records;
}

// Works on a copy, so the caller's record keeps its year. With both years at 0, two records
// compare by what a ring can hold of them.
HistoryRecord WithoutYear(HistoryRecord r) {
    r.year = 0;
    return r;
}

class YearRule : public ::testing::TestWithParam<RuleCase> {};

// The ring's texts have no years, and ArchiveRecordOf would drop them anyway, so DateRing has only
// the moment and `known` to take years from.
TEST_P(YearRule, GivesEachRecordItsYear) {
    const RuleCase& c = GetParam();
    const std::vector<HistoryRecord> history = ParseRecords(c.history);
    // Answers with every year under which the history holds a record, in the history's order, and
    // with an empty list when it holds none. A history with 15.01 23:00 in both 2026 and 2027
    // gives {2026, 2027} and leaves the choice to DateRing. It refers to `history`, which has to
    // outlive it.
    const KnownYears known = [&](const HistoryRecord& r) {
        std::vector<int> years;
        for (const HistoryRecord& h : history) {
            if (WithoutYear(h) == WithoutYear(r)) years.push_back(h.year);
        }
        return years;
    };

    const DatedRing ring = DateRing(RingOf(ParseRecords(c.ring)), c.moment, known);

    EXPECT_EQ(ring.records, ParseRecords(c.dated));
    EXPECT_EQ(ring.impossible, c.impossible);
}

// The rows bracket how far ahead a clock may run: on 03.01.2027 a newest record of 04.03, 60 days
// ahead, stays in 2027, while 15.06, 163 days ahead, goes back to 2026. Among shared records the
// number counts: in MostSharedRecordsWin, 2026 for the newest record matches two records of the
// history and 2025 only one, so 2026 wins although the moment is in 2027. Impossible dates at the
// newest end do not disturb the year: with 200.06 and 05.13 after it, 01.06 still gets 2026.
INSTANTIATE_TEST_SUITE_P(
    Table, YearRule,
    ::testing::Values(
        RuleCase{"NeverFilled", Moment(2026, 6, 15), {}, {}, {}},
        // A file left unread since summer: its June, half a year off, is
        // nearer ahead than behind, but no device clock runs months ahead.
        RuleCase{"AFileUnreadSinceSummerKeepsTheSummerThatPassed",
                 Moment(2027, 1, 3),
                 {},
                 {"14.06 10:00", "15.06 12:00"},
                 {"14.06.2026 10:00", "15.06.2026 12:00"}},
        RuleCase{"AClockTwoMonthsAheadAtMostKeepsTheYear",
                 Moment(2027, 1, 3),
                 {},
                 {"28.02 10:00", "04.03 10:00"},
                 {"28.02.2027 10:00", "04.03.2027 10:00"}},
        RuleCase{"AllBeforeTheMomentInItsYear",
                 Moment(2026, 6, 15),
                 {},
                 {"28.05 10:00", "01.06 10:00", "14.06 10:00", "15.06 10:00"},
                 {"28.05.2026 10:00", "01.06.2026 10:00", "14.06.2026 10:00", "15.06.2026 10:00"}},
        RuleCase{"NewYearInsideTheRing",
                 Moment(2026, 1, 10),
                 {},
                 {"30.12 10:00", "31.12 10:00", "01.01 10:00", "10.01 10:00"},
                 {"30.12.2025 10:00", "31.12.2025 10:00", "01.01.2026 10:00", "10.01.2026 10:00"}},
        RuleCase{"ReadOnNewYearsDayBeforeItsFirstRecord",
                 Moment(2026, 1, 1, 0, 20),
                 {},
                 {"30.12 23:00", "31.12 23:50"},
                 {"30.12.2025 23:00", "31.12.2025 23:50"}},
        // The device's clock a few minutes, hours or days off the
        // computer's never costs a year.
        RuleCase{"ClockMinutesAheadPastMidnight",
                 Moment(2027, 1, 15, 23, 55),
                 {},
                 {"15.01 23:30", "16.01 00:02"},
                 {"15.01.2027 23:30", "16.01.2027 00:02"}},
        RuleCase{"ClockMinutesBehindPastMidnight",
                 Moment(2027, 1, 16, 0, 5),
                 {},
                 {"15.01 23:30", "15.01 23:58"},
                 {"15.01.2027 23:30", "15.01.2027 23:58"}},
        RuleCase{"ClockAheadPastNewYear",
                 Moment(2026, 12, 31, 23, 55),
                 {},
                 {"31.12 23:40", "01.01 00:10"},
                 {"31.12.2026 23:40", "01.01.2027 00:10"}},
        RuleCase{"ClockBehindPastNewYear",
                 Moment(2027, 1, 1, 0, 10),
                 {},
                 {"31.12 23:20", "31.12 23:50"},
                 {"31.12.2026 23:20", "31.12.2026 23:50"}},
        RuleCase{"ClockDaysAheadPastNewYear",
                 Moment(2026, 12, 28),
                 {},
                 {"31.12 10:00", "02.01 10:00"},
                 {"31.12.2026 10:00", "02.01.2027 10:00"}},
        RuleCase{"ClockDaysBehindPastNewYear",
                 Moment(2027, 1, 3),
                 {},
                 {"28.12 10:00", "29.12 10:00"},
                 {"28.12.2026 10:00", "29.12.2026 10:00"}},
        RuleCase{"ClockAheadOntoTheTwentyNinth",
                 Moment(2028, 2, 28, 23, 50),
                 {},
                 {"28.02 23:30", "29.02 00:05"},
                 {"28.02.2028 23:30", "29.02.2028 00:05"}},
        RuleCase{"ClockBehindOnTheFirstOfMarch",
                 Moment(2028, 3, 1, 0, 5),
                 {},
                 {"28.02 23:30", "29.02 23:50"},
                 {"28.02.2028 23:30", "29.02.2028 23:50"}},
        RuleCase{"TwentyNinthOfFebruaryBehindNewYear",
                 Moment(2029, 1, 15),
                 {},
                 {"28.02 10:00", "29.02 10:00", "31.12 10:00", "15.01 10:00"},
                 {"28.02.2028 10:00", "29.02.2028 10:00", "31.12.2028 10:00", "15.01.2029 10:00"}},
        RuleCase{"ClockSetAMonthAhead",
                 Moment(2027, 1, 15),
                 {},
                 {"14.02 10:00", "15.02 10:00"},
                 {"14.02.2027 10:00", "15.02.2027 10:00"}},
        RuleCase{"ClockSetAMonthBehindAcrossNewYear",
                 Moment(2027, 1, 10),
                 {},
                 {"09.12 10:00", "10.12 10:00"},
                 {"09.12.2026 10:00", "10.12.2026 10:00"}},
        RuleCase{"ClockSetMonthsAheadTakesTheNearerYear",
                 Moment(2026, 3, 1),
                 {},
                 {"27.02 10:00", "28.02 10:00", "19.12 10:00", "20.12 10:00"},
                 {"27.02.2025 10:00", "28.02.2025 10:00", "19.12.2025 10:00", "20.12.2025 10:00"}},
        // A ring that shares records with the history follows their years,
        // whatever the moment says.
        RuleCase{"TheSecondReadWithTheClockAhead",
                 Moment(2027, 1, 15, 23, 55),
                 {"15.01.2027 22:30", "15.01.2027 23:00"},
                 {"15.01 22:30", "15.01 23:00", "15.01 23:30", "16.01 00:02"},
                 {"15.01.2027 22:30", "15.01.2027 23:00", "15.01.2027 23:30", "16.01.2027 00:02"}},
        RuleCase{"RingOverlappingAnOldHistory",
                 Moment(2030, 6, 1),
                 {"01.06.2027 09:00", "01.06.2027 10:00"},
                 {"01.06 09:00", "01.06 10:00", "01.06 11:00"},
                 {"01.06.2027 09:00", "01.06.2027 10:00", "01.06.2027 11:00"}},
        RuleCase{"RingOverlappingTheHistoryAcrossNewYear",
                 Moment(2027, 1, 1, 0, 10),
                 {"31.12.2026 23:00", "31.12.2026 23:30"},
                 {"31.12 23:00", "31.12 23:30", "01.01 00:00", "01.01 00:30"},
                 {"31.12.2026 23:00", "31.12.2026 23:30", "01.01.2027 00:00", "01.01.2027 00:30"}},
        RuleCase{"RingOverlappingAHistoryThatKeptItTwice",
                 Moment(2027, 1, 16, 0, 5),
                 {"15.01.2026 23:00", "15.01.2027 23:00", "15.01.2026 23:30", "15.01.2027 23:30"},
                 {"15.01 23:00", "15.01 23:30", "16.01 00:02"},
                 {"15.01.2027 23:00", "15.01.2027 23:30", "16.01.2027 00:02"}},
        RuleCase{"MostSharedRecordsWin",
                 Moment(2027, 1, 16),
                 {"14.01.2025 23:00", "15.01.2026 22:00", "15.01.2026 23:00"},
                 {"14.01 23:00", "15.01 22:00", "15.01 23:00"},
                 {"14.01.2026 23:00", "15.01.2026 22:00", "15.01.2026 23:00"}},
        RuleCase{"RingSharingNothingIsDatedFromTheMoment",
                 Moment(2027, 1, 16),
                 {"10.06.2026 10:00"},
                 {"15.01 22:00", "15.01 23:00"},
                 {"15.01.2027 22:00", "15.01.2027 23:00"}},
        // A date that cannot exist goes nowhere and moves nothing.
        RuleCase{"DaysAndMonthsBeyondTheCalendar",
                 Moment(2026, 6, 15),
                 {},
                 {"01.06 10:00", "200.06 10:00", "05.13 10:00"},
                 {"01.06.2026 10:00"},
                 2},
        RuleCase{"ThirtyFirstOfAprilInTheMiddle",
                 Moment(2026, 5, 2),
                 {},
                 {"30.04 10:00", "31.04 10:00", "01.05 10:00"},
                 {"30.04.2026 10:00", "01.05.2026 10:00"},
                 1},
        RuleCase{"TwentyNinthOfFebruaryInAYearWithoutIt",
                 Moment(2027, 3, 2),
                 {},
                 {"28.02 10:00", "29.02 10:00", "30.02 10:00", "01.03 10:00"},
                 {"28.02.2027 10:00", "01.03.2027 10:00"},
                 2},
        RuleCase{"ClockAheadOntoATwentyNinthThatIsNot",
                 Moment(2027, 2, 28, 23, 50),
                 {},
                 {"28.02 23:30", "29.02 00:05"},
                 {"28.02.2027 23:30"},
                 1}),
    [](const ::testing::TestParamInfo<RuleCase>& info) { return std::string(info.param.name); });

// Passes a date and no history, so the years come from that date and the walk: 02.01 takes 2026,
// 01.01 keeps it, and 31.12, later in the calendar, drops to 2025.
TEST(HistoryRecordsOf, TakesTheValidRecordsOldestFirstWithTheirYears) {
    ArchiveImage image = RingOf({Record(2025, 12, 31, 23, 30), Record(2026, 1, 1, 0, 0),
                                 Record(2026, 1, 1, 0, 30), Record(2026, 1, 2, 8, 0)});
    // An invalid record among them: the device's bad hour.
    ArchiveRecord invalid = history_test::ArchiveRecordOf(Record(2026, 1, 1, 0, 15));
    // Hours end at 23, so 24 makes the record invalid although its date is real.
    invalid.Hour = 24;
    // The slot is given by byte offset and a record takes 8 bytes, so this is the second slot: the
    // record of 01.01 00:00 is overwritten and therefore missing from `expected`. Writing to the
    // slot directly, not through Append, means converting to the stored form here.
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

// The quotes make the empty text and the one with a leading space visible in a failure.
void PrintTo(const DateCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class HistoryDateParsing : public ::testing::TestWithParam<DateCase> {};

TEST_P(HistoryDateParsing, TakesCalendarDatesOnly) {
    // Two optionals are equal when both are empty or both hold equal dates, so one check serves
    // accepted and refused texts.
    EXPECT_EQ(ParseHistoryDate(GetParam().text), GetParam().date) << GetParam().text;
}

// Day and month may have one digit or two, but a two-digit year is refused, and so is a space
// before the date or a dot after it. The day is held against its month and year: 29.02 passes in
// 2028, a leap year, and fails in 2026.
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
