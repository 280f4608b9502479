#pragma once

#include <QIODevice>
#include <string>

#include "archive/period_report_sheet.h"
#include "archive/period_summary.h"

// The period report: what a device's history holds for a period of days,
// as a printable A4 PDF here and as a spreadsheet file (made in the archive
// library, which every front end links, see period_report_sheet.h). Qt Gui
// only, no widgets, so that the command line can make it too; the PDF
// needs a QGuiApplication (fonts), on the offscreen platform where there is
// no screen.

// The report as a PDF into `out`, open for writing. False when the
// painter could not start on it.
[[nodiscard]] bool WritePeriodReportPdf(const PeriodSummary& summary, const ReportSource& source,
                                        QIODevice* out);
// Into the file `path` (UTF-8), replacing it whole or not at all. False
// when it cannot be written.
[[nodiscard]] bool WritePeriodReportPdf(const PeriodSummary& summary, const ReportSource& source,
                                        const std::string& path);
