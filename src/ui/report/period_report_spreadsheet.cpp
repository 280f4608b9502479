// The period report as a spreadsheet file, in the form of the viewer's
// table export.

#include <QSaveFile>
#include <algorithm>

#include "ui/report/period_report.h"
#include "ui/report/report_texts.h"

namespace {

// A cell as spreadsheet programs read it back: in quotes, with its quotes
// doubled, when it holds the separator, a quote or a line break (a path
// may).
QString Cell(const QString& text) {
    static const QString kSpecial = QStringLiteral(";\"\r\n");
    if (std::none_of(text.begin(), text.end(), [](QChar c) { return kSpecial.contains(c); })) {
        return text;
    }
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString Line(const QStringList& cells) {
    QStringList quoted;
    for (const QString& cell : cells) quoted << Cell(cell);
    return quoted.join(QLatin1Char(';')) + QStringLiteral("\r\n");
}

}  // namespace

QByteArray PeriodReportSpreadsheet(const PeriodSummary& summary, const ReportSource& source) {
    QString out = QStringLiteral("\uFEFF") + Line({ReportTitle(summary)});
    for (const ReportItem& item : ReportItems(summary, source))
        out += Line({item.label, item.value});
    out += QStringLiteral("\r\n");
    if (summary.records == 0) {
        out += Line({NoRecordsText()});
        return out.toUtf8();
    }
    out += Line(DayTableHeaders());
    // A day without records has empty Data cells: a number there would
    // enter the column's sums and extremes.
    for (const PeriodDay& day : summary.days) out += Line(DayCells(day, QString()));
    return out.toUtf8();
}

bool WritePeriodReportSpreadsheet(const PeriodSummary& summary, const ReportSource& source,
                                  const std::string& path) {
    const QByteArray content = PeriodReportSpreadsheet(summary, source);
    QSaveFile out(QString::fromStdString(path));
    return out.open(QIODevice::WriteOnly) && out.write(content) == content.size() && out.commit();
}
