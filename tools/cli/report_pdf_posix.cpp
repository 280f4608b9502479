#include <QBuffer>

#include "report_pdf.h"
#include "ui/report/period_report.h"

namespace cli {

std::optional<std::string> PdfRefusal() { return std::nullopt; }

bool DrawReportPdf(const PeriodSummary& summary, const ReportSource& source, std::string* pdf) {
    // Drawn in memory, then written as the spreadsheet file is, so that a
    // file that cannot be written is told with its reason.
    QBuffer buffer;
    if (!buffer.open(QIODevice::WriteOnly) || !WritePeriodReportPdf(summary, source, &buffer)) {
        return false;
    }
    *pdf = buffer.data().toStdString();
    return true;
}

}  // namespace cli
