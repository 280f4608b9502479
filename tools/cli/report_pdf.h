#pragma once

#include <optional>
#include <string>

#include "archive/period_report_texts.h"
#include "archive/period_summary.h"

namespace cli {

// The PDF form of the period report, per system: on Linux drawn with Qt
// Gui; Windows' command line carries no Qt, so there the window program
// makes it.

// Why this program makes no PDF, as a usage error says it; none where it
// makes one.
std::optional<std::string> PdfRefusal();

// The report as the bytes of a PDF; false when it could not be drawn. The
// process is started with ProcessNeeds::DrawnText.
bool DrawReportPdf(const PeriodSummary& summary, const ReportSource& source, std::string* pdf);

}  // namespace cli
