#pragma once

#include <string>
#include <vector>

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
// The summary's lines in the report's order; the history's only when it is
// named, the days without records listed only when there are some, and the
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
// highest.
constexpr int kDayColumns = 6;
std::vector<std::string> DayTableHeaders();
// A day's cells; a day without records has `none` for its Data values.
std::vector<std::string> DayCells(const PeriodDay& day, const std::string& none);

// "Страница 2 из 5"
std::string PageText(int page, int pages);
// "январь" ... "декабрь"
std::string MonthName(int month);
