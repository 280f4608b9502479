#pragma once

#include <string>
#include <vector>

#include "archive/history_passport.h"
#include "archive/period_summary.h"

// The words of the period report, one place for its PDF and its
// spreadsheet file. Plain text in UTF-8, no Qt: the command line writes the
// spreadsheet form where it carries no Qt at all.

// Where the report's records come from, as the report names them. Paths
// in UTF-8, as the front ends hold them.
struct ReportSource {
    std::string archiveFile;
    // Empty when not known: the report then names no history.
    std::string historyFile;
    // When the report was made, as it says, e.g. "15.04.2026 10:42"; empty
    // for none. Passed in, so that the same summary gives the same report.
    std::string madeAt;
    // The history's passport: the site, the device, the channels' names,
    // units and number forms. Empty: the raw Data0 and Data1 bytes.
    HistoryPassport passport{};
    // That the history holds records of another device, which the report
    // leaves out (OtherDevicesText); empty when none.
    std::string otherDevices{};
};

// One line of the report's summary: "Записей: 1488".
struct ReportItem {
    std::string label;
    std::string value;
};

// "Отчет за период 01.03.2026–31.03.2026"
std::string ReportTitle(const PeriodSummary& summary);
// The summary's lines in the report's order; the site, the device and the
// channels when the passport names them, the history's only when it is
// named, the days without records listed only when there are some, so the
// partial days, those before the history and those to come, and the
// records that lie on no calendar day only when there are some. Paths in
// the system's own separators.
std::vector<ReportItem> ReportItems(const PeriodSummary& summary, const ReportSource& source);
// Said instead of the chart and the table when the period has no records.
std::string NoRecordsText();

std::string ChartTitle();
std::string ChartRecordsLegend();
std::string ChartMissingLegend();
std::string DayTableTitle();

// The day table's columns: date, records, Data0 and Data1 lowest and
// highest, by the passport's names and units, and a note on the day
// ("неполный день", "до начала истории", ...) when some day of the summary
// has one.
constexpr int kDayColumns = 6;
constexpr int kDayColumnsWithNote = kDayColumns + 1;
std::vector<std::string> DayTableHeaders(const PeriodSummary& summary,
                                         const HistoryPassport& passport);
// A day's cells, its values as the passport writes them; a day without
// records has `none` for its Data values.
std::vector<std::string> DayCells(const PeriodDay& day, const std::string& none,
                                  const PeriodSummary& summary, const HistoryPassport& passport);
// The note on a day in `state`; empty for one with or without records.
std::string DayNote(DayState state);

// "Страница 2 из 5"
std::string PageText(int page, int pages);
// "январь" ... "декабрь"
std::string MonthName(int month);
