/*
 * Turns calendar dates into day counts and back with integer arithmetic alone, so that callers can
 * subtract dates and step over month and year ends. DayNumber and DateOfDayNumber undo each other
 * and share the March-based year. They do not validate their input, so IsCalendarDate is the check
 * to make first.
 */
#include "archive/history_dates.h"

namespace {

constexpr int kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// Howard Hinnant's days_from_civil and civil_from_days: the year taken to
// start on 1 March, so that the leap day is the last of its year and each
// 400-year era has the same 146097 days.
constexpr long kEraDays = 146097;
constexpr long kDaysBefore1970 = 719468;

bool IsLeap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// Gives 0 for a month outside 1 to 12, which keeps the table index in range and makes
// IsCalendarDate refuse any day of it.
int MonthDays(int year, int month) {
    if (month < 1 || month > 12) return 0;
    if (month == 2 && IsLeap(year)) return 29;
    return kMonthDays[month - 1];
}

}  // namespace

bool IsCalendarDate(const HistoryDate& date) {
    return date.day >= 1 && date.day <= MonthDays(date.year, date.month);
}

long DayNumber(const HistoryDate& date) {
    const long year = date.month <= 2 ? date.year - 1L : date.year;
    // Rounds down for negative years too: year -1 gives (-1 - 399) / 400 = -1, where plain
    // division would give 0.
    const long era = (year >= 0 ? year : year - 399) / 400;
    const long yearOfEra = year - era * 400;
    const long monthFromMarch = date.month > 2 ? date.month - 3 : date.month + 9;
    // Days before the month, counted from March: 0, 31, 61, 92 for March to June.
    const long dayOfYear = (153 * monthFromMarch + 2) / 5 + date.day - 1;
    const long dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * kEraDays + dayOfEra - kDaysBefore1970;
}

HistoryDate DateOfDayNumber(long dayNumber) {
    const long days = dayNumber + kDaysBefore1970;
    const long era = (days >= 0 ? days : days - kEraDays + 1) / kEraDays;
    const long dayOfEra = days - era * kEraDays;
    // Takes the leap days out before dividing. The last term serves the era's last day: (146096 -
    // 100 + 4 - 1) / 365 = 399, not 400.
    const long yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / (kEraDays - 1)) / 365;
    const long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const long monthFromMarch = (5 * dayOfYear + 2) / 153;
    const int day = static_cast<int>(dayOfYear - (153 * monthFromMarch + 2) / 5 + 1);
    const int month =
        static_cast<int>(monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9);
    const long year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    return {static_cast<int>(year), month, day};
}

HistoryDate NextDay(const HistoryDate& date) {
    if (date.day < MonthDays(date.year, date.month)) return {date.year, date.month, date.day + 1};
    if (date.month < 12) return {date.year, date.month + 1, 1};
    return {date.year + 1, 1, 1};
}

HistoryDate DateOf(const HistoryRecord& record) { return {record.year, record.month, record.day}; }
