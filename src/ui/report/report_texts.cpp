/*
 * Builds the Russian texts of the period report as plain strings, keeping no state between calls.
 * The helpers at the top turn the archive's strings, dates and records into QString, and
 * ReportItems joins them into labelled lines taken from the summary and the source.
 * DayTableHeaders and DayCells describe the same table from two sides, so their columns must stay
 * in step.
 */
#include "ui/report/report_texts.h"

#include <QDir>

#include "archive/history_dates.h"

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

QString PathText(const std::string& path) { return QDir::toNativeSeparators(Q(path)); }

// A single day is written as a span with equal ends, so days and periods get their form from the
// same DateSpanText.
QString DateText(const HistoryDate& date) { return Q(DateSpanText({date, date})); }

// "00:30:00 01.03.2026": the archive's time key with the year.
QString TimeText(const HistoryRecord& record) {
    // Each number is padded to two digits, so 9:5:0 reads 09:05:00. The arg calls fill the markers
    // from the lowest up and must keep this order.
    return QStringLiteral("%1:%2:%3 %4")
        .arg(record.hour, 2, 10, QLatin1Char('0'))
        .arg(record.minute, 2, 10, QLatin1Char('0'))
        .arg(record.second, 2, 10, QLatin1Char('0'))
        .arg(DateText(DateOf(record)));
}

// A missing record gives "нет" instead of a time. The casts make arg write the Data values as
// decimal numbers, 65 as "65", never as a character.
QString RecordText(const std::optional<HistoryRecord>& record) {
    if (!record) return QStringLiteral("нет");
    return QStringLiteral("%1, Data0 %2, Data1 %3")
        .arg(TimeText(*record))
        .arg(static_cast<int>(record->data0))
        .arg(static_cast<int>(record->data1));
}

}  // namespace

QString ReportTitle(const PeriodSummary& summary) {
    return QStringLiteral("Отчет за период ") + Q(DateSpanText(summary.period));
}

std::vector<ReportItem> ReportItems(const PeriodSummary& summary, const ReportSource& source) {
    std::vector<ReportItem> items;
    items.push_back({QStringLiteral("Архивный файл"), PathText(source.archiveFile)});
    if (!source.historyFile.empty()) {
        items.push_back({QStringLiteral("История"), PathText(source.historyFile)});
    }
    items.push_back({QStringLiteral("Период"),
                     QStringLiteral("с %1 по %2")
                         .arg(DateText(summary.period.first), DateText(summary.period.last))});
    items.push_back({QStringLiteral("Дней в периоде"), QString::number(summary.DayCount())});
    items.push_back({QStringLiteral("Записей"), QString::number(summary.records)});
    items.push_back({QStringLiteral("Дней с записями"), QString::number(summary.daysWithRecords)});
    items.push_back({QStringLiteral("Дней без записей"), QString::number(summary.DaysWithout())});
    if (summary.DaysWithout() > 0) {
        // With no day filled the list would only repeat the period, so two words stand for it;
        // otherwise the empty days are written out as spans.
        const QString list = summary.daysWithRecords == 0
                                 ? QStringLiteral("весь период")
                                 : Q(DateSpansText(DaysWithoutRecords(summary)));
        items.push_back({QStringLiteral("Дни без записей"), list});
    }
    if (summary.offCalendar > 0) {
        // The archive takes day 200 or 30.02 as valid; such records belong
        // to no day of the table.
        items.push_back({QStringLiteral("Записей с датой не из календаря (не вошли в таблицу)"),
                         QString::number(summary.offCalendar)});
    }
    items.push_back({QStringLiteral("Первая запись"), RecordText(summary.first)});
    items.push_back({QStringLiteral("Последняя запись"), RecordText(summary.last)});
    if (!source.madeAt.empty()) {
        items.push_back({QStringLiteral("Отчет составлен"), Q(source.madeAt)});
    }
    return items;
}

QString NoRecordsText() { return QStringLiteral("За период записей нет."); }

QString ChartTitle() { return QStringLiteral("Записей за день"); }

QString ChartRecordsLegend() { return QStringLiteral("записи"); }

QString ChartMissingLegend() { return QStringLiteral("дни без записей"); }

QString DayTableTitle() { return QStringLiteral("Записи по дням"); }

// Six headers, as kDayColumns says; a new column has to be added here, in DayCells and in that
// constant.
QStringList DayTableHeaders() {
    return {QStringLiteral("Дата"),       QStringLiteral("Записей"),
            QStringLiteral("Data0 мин."), QStringLiteral("Data0 макс."),
            QStringLiteral("Data1 мин."), QStringLiteral("Data1 макс.")};
}

QStringList DayCells(const PeriodDay& day, const QString& none) {
    QStringList cells{DateText(day.date), QString::number(day.records)};
    // Lowest before highest, Data0 before Data1, as in the headers. The record count decides, not
    // the value, so a true reading of 0 is still shown as 0.
    for (std::uint8_t value : {day.data0Low, day.data0High, day.data1Low, day.data1High}) {
        cells << (day.records > 0 ? QString::number(value) : none);
    }
    return cells;
}

QString PageText(int page, int pages) {
    return QStringLiteral("Страница %1 из %2").arg(page).arg(pages);
}

// Months count from 1: 3 takes kNames[2], "март". A number outside 1 to 12 gives an empty string
// rather than a read past the table.
QString MonthName(int month) {
    static const char* const kNames[12] = {"январь",   "февраль", "март",   "апрель",
                                           "май",      "июнь",    "июль",   "август",
                                           "сентябрь", "октябрь", "ноябрь", "декабрь"};
    if (month < 1 || month > 12) return {};
    return QString::fromUtf8(kNames[month - 1]);
}
