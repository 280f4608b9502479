#pragma once

#include <string>

#include "archive/history_record.h"

// The Gregorian calendar for history dates, which have their years: leap
// years, days of a month, counting days, and the dates as the user reads
// them.

bool IsLeapYear(int year);
// 0 for a month outside 1 to 12.
int DaysInMonth(int year, int month);
// A day that exists: 29.02 only in a leap year. A record's day 200 or month
// 13, which the archive counts as valid, is no calendar date.
bool IsCalendarDate(const HistoryDate& date);

// Days since 01.01.1970, negative before it; for calendar dates only.
long DayNumber(const HistoryDate& date);
HistoryDate DateOfDayNumber(long dayNumber);
HistoryDate NextDay(const HistoryDate& date);

HistoryDate DateOf(const HistoryRecord& record);

// "01.03.2026"
std::string HistoryDateText(const HistoryDate& date);
// "01.03.2026 00:30:00"
std::string HistoryTimeText(const HistoryRecord& record);
