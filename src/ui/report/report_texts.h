#pragma once

#include <QString>
#include <QStringList>
#include <vector>

#include "archive/period_summary.h"
#include "ui/report/period_report.h"

// The words of the period report, one place for both of its files.

// One line of the report's summary: "Записей: 1488".
struct ReportItem {
    QString label;
    QString value;
};

// "Отчет за период 01.03.2026–31.03.2026"
QString ReportTitle(const PeriodSummary& summary);
// The summary's lines in the report's order; the history's only when it is
// named, the days without records listed only when there are some, and the
// records that lie on no calendar day only when there are some.
std::vector<ReportItem> ReportItems(const PeriodSummary& summary, const ReportSource& source);
// Said instead of the chart and the table when the period has no records.
QString NoRecordsText();

QString ChartTitle();
QString ChartRecordsLegend();
QString ChartMissingLegend();
QString DayTableTitle();

// The day table's columns: date, records, Data0 and Data1 lowest and
// highest.
constexpr int kDayColumns = 6;
QStringList DayTableHeaders();
// A day's cells; a day without records has `none` for its Data values.
QStringList DayCells(const PeriodDay& day, const QString& none);

// "Страница 2 из 5"
QString PageText(int page, int pages);
// "январь" ... "декабрь"
QString MonthName(int month);
