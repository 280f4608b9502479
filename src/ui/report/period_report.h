#pragma once

#include <QByteArray>
#include <QIODevice>
#include <string>

#include "archive/period_summary.h"

// The period report: what a device's history holds for a period of days,
// as a printable A4 PDF and as a spreadsheet file. Qt Gui only, no
// widgets, so that the command line can make it too; the PDF needs a
// QGuiApplication (fonts), on the offscreen platform where there is no
// screen.

// Where the report's records come from, as the report names them. Paths
// in UTF-8, as the front ends hold them.
struct ReportSource {
    std::string archiveFile;
    // Empty when not known: the report then names no history.
    std::string historyFile;
    // When the report was made, as it says, e.g. "15.04.2026 10:42"; empty
    // for none. Passed in, so that the same summary gives the same report.
    std::string madeAt;
};

// The report as a PDF into `out`, open for writing. False when the
// painter could not start on it.
[[nodiscard]] bool WritePeriodReportPdf(const PeriodSummary& summary, const ReportSource& source,
                                        QIODevice* out);
// Into the file `path` (UTF-8), replacing it whole or not at all. False
// when it cannot be written.
[[nodiscard]] bool WritePeriodReportPdf(const PeriodSummary& summary, const ReportSource& source,
                                        const std::string& path);

// The same report as a spreadsheet program opens it by a double-click in a
// Russian locale, like the viewer's table export: UTF-8 with a byte order
// mark, ";" between the cells, decimal numbers and Russian headers, lines
// ended by CR LF. The summary first, one line per item, then after an
// empty line the table of days.
QByteArray PeriodReportSpreadsheet(const PeriodSummary& summary, const ReportSource& source);
[[nodiscard]] bool WritePeriodReportSpreadsheet(const PeriodSummary& summary,
                                                const ReportSource& source,
                                                const std::string& path);
