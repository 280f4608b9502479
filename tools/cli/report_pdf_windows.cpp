/*
 * Refuses the PDF form of the report on Windows: it gives the reason and draws nothing.
 */
#include "report_pdf.h"

namespace cli {

std::optional<std::string> PdfRefusal() {
    return "PDF-отчет в Windows составляет оконная программа: Просмотр архива → Отчет за "
           "период…; orbi3-cli записывает отчет только таблицей (--table)";
}

bool DrawReportPdf(const PeriodSummary&, const ReportSource&, std::string*) { return false; }

}  // namespace cli
