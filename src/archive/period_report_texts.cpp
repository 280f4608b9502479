#include "archive/period_report_texts.h"

#include <cstdio>

#include "archive/history_dates.h"
#include "platform/utf8_path.h"

namespace {

// As the user's system writes paths: backslashes on Windows.
std::string PathText(const std::string& path) {
    return Utf8Of(PathFromUtf8(path).make_preferred());
}

std::string DateText(const HistoryDate& date) { return DateSpanText({date, date}); }

// "00:30:00 01.03.2026": the archive's time key with the year.
std::string TimeText(const HistoryRecord& record) {
    char time[16];
    std::snprintf(time, sizeof time, "%02d:%02d:%02d ", record.hour, record.minute, record.second);
    return time + DateText(DateOf(record));
}

std::string RecordText(const std::optional<HistoryRecord>& record) {
    if (!record) return "нет";
    return TimeText(*record) + ", Data0 " + std::to_string(record->data0) + ", Data1 " +
           std::to_string(record->data1);
}

}  // namespace

std::string ReportTitle(const PeriodSummary& summary) {
    return "Отчет за период " + DateSpanText(summary.period);
}

std::vector<ReportItem> ReportItems(const PeriodSummary& summary, const ReportSource& source) {
    std::vector<ReportItem> items;
    items.push_back({"Архивный файл", PathText(source.archiveFile)});
    if (!source.historyFile.empty()) items.push_back({"История", PathText(source.historyFile)});
    if (!source.otherDevices.empty()) {
        items.push_back({"Другие устройства (в отчет не вошли)", source.otherDevices});
    }
    items.push_back(
        {"Период", "с " + DateText(summary.period.first) + " по " + DateText(summary.period.last)});
    items.push_back({"Дней в периоде", std::to_string(summary.DayCount())});
    items.push_back({"Записей", std::to_string(summary.records)});
    items.push_back({"Дней с записями", std::to_string(summary.daysWithRecords)});
    items.push_back({"Дней без записей", std::to_string(summary.DaysWithout())});
    if (summary.DaysWithout() > 0) {
        items.push_back({"Дни без записей", summary.daysWithRecords == 0
                                                ? std::string("весь период")
                                                : DateSpansText(DaysWithoutRecords(summary))});
    }
    if (summary.offCalendar > 0) {
        // The archive takes day 200 or 30.02 as valid; such records belong
        // to no day of the table.
        items.push_back({"Записей с датой не из календаря (не вошли в таблицу)",
                         std::to_string(summary.offCalendar)});
    }
    items.push_back({"Первая запись", RecordText(summary.first)});
    items.push_back({"Последняя запись", RecordText(summary.last)});
    if (!source.madeAt.empty()) items.push_back({"Отчет составлен", source.madeAt});
    return items;
}

std::string NoRecordsText() { return "За период записей нет."; }

std::string ChartTitle() { return "Записей за день"; }

std::string ChartRecordsLegend() { return "записи"; }

std::string ChartMissingLegend() { return "дни без записей"; }

std::string DayTableTitle() { return "Записи по дням"; }

std::vector<std::string> DayTableHeaders() {
    return {"Дата", "Записей", "Data0 мин.", "Data0 макс.", "Data1 мин.", "Data1 макс."};
}

std::vector<std::string> DayCells(const PeriodDay& day, const std::string& none) {
    std::vector<std::string> cells{DateText(day.date), std::to_string(day.records)};
    for (std::uint8_t value : {day.data0Low, day.data0High, day.data1Low, day.data1High}) {
        cells.push_back(day.records > 0 ? std::to_string(value) : none);
    }
    return cells;
}

std::string PageText(int page, int pages) {
    return "Страница " + std::to_string(page) + " из " + std::to_string(pages);
}

std::string MonthName(int month) {
    static const char* const kNames[12] = {"январь",   "февраль", "март",   "апрель",
                                           "май",      "июнь",    "июль",   "август",
                                           "сентябрь", "октябрь", "ноябрь", "декабрь"};
    if (month < 1 || month > 12) return {};
    return kNames[month - 1];
}
