#pragma once

#include <string>
#include <system_error>

#include "archive/period_report_texts.h"
#include "archive/period_summary.h"

// The period report as a spreadsheet file. No Qt, so that the command line
// makes it on every system; the PDF form is drawn in ui/report.

// As a spreadsheet program opens it by a double-click in a Russian locale,
// like the viewer's table export: UTF-8 with a byte order mark, ";" between
// the cells, decimal numbers and Russian headers, lines ended by CR LF. The
// summary first, one line per item, then after an empty line the table of
// days.
std::string PeriodReportSpreadsheet(const PeriodSummary& summary, const ReportSource& source);
// Into the file `path` (UTF-8), replacing it whole or not at all. False
// when it cannot be written, with the reason in `error` when asked for.
[[nodiscard]] bool WritePeriodReportSpreadsheet(const PeriodSummary& summary,
                                                const ReportSource& source, const std::string& path,
                                                std::error_code* error = nullptr);

// `content` into the file `path` (UTF-8), replacing it whole or not at all:
// written beside it under another name and renamed over it, so that a
// report cut short by a full disk never stands in its place. False, with
// the reason in `error` when asked for, when it cannot be.
[[nodiscard]] bool WriteReportFile(const std::string& path, const std::string& content,
                                   std::error_code* error = nullptr);
