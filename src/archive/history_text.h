#pragma once

#include <optional>
#include <string>
#include <vector>

#include "archive/history_passport.h"
#include "archive/history_record.h"

// "hh:mm:ss dd.mm.yyyy": the archive's time key with the year.
std::string HistoryTimeKey(const HistoryRecord& record);
// "yyyy-mm-dd hh:mm:ss", as the history's `records` view gives `time`.
std::string HistoryTimeText(const HistoryRecord& record);

// "dd.mm.yyyy".
std::string HistoryDateText(const HistoryDate& date);
// A date written "dd.mm.yyyy" (one or two digits for the day and month,
// four for the year) that the calendar has, 29 February only in a leap
// year; nothing for anything else.
std::optional<HistoryDate> ParseHistoryDate(const std::string& text);
bool IsLeapYear(int year);
int DaysInMonth(int year, int month);

// The records as CSV: the header "time,Data0,Data1,Data7", then one line a
// record, the time as HistoryTimeText and the bytes in two hex digits, as
// the dump's CSV has them. With a passport, Data0 and Data1 as it writes
// them follow, headed by the channels' names and units, a point for the
// decimal sign.
std::string HistoryCsv(const std::vector<HistoryRecord>& records,
                       const HistoryPassport& passport = {});
