#pragma once

#include "archive/history_record.h"

// The Gregorian calendar for history dates, which have their years: which
// dates exist, and counting days.

// A day that exists: 29.02 only in a leap year. A record's day 200 or month
// 13, which the archive counts as valid, is no calendar date.
bool IsCalendarDate(const HistoryDate& date);

// Days since 01.01.1970, negative before it; for calendar dates only.
long DayNumber(const HistoryDate& date);
HistoryDate DateOfDayNumber(long dayNumber);
// The calendar date after `date`, itself a calendar date.
HistoryDate NextDay(const HistoryDate& date);

HistoryDate DateOf(const HistoryRecord& record);
