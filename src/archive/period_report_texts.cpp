/*
 * Builds the wording of the period report from a finished summary and the passport of its history.
 * ReportItems makes the label and value lines, while DayTableHeaders and DayCells make the table,
 * whose columns have to agree in number and order. The small helpers at the top join dates,
 * channel names, values and units, so that the same value reads alike in every place. Nothing here
 * keeps state or reads a clock: equal input gives equal text.
 */
#include "archive/period_report_texts.h"

#include <cstdio>

#include "archive/history_dates.h"
#include "platform/utf8_path.h"

namespace {

// As the user's system writes paths: backslashes on Windows.
std::string PathText(const std::string& path) {
    return Utf8Of(PathFromUtf8(path).make_preferred());
}

// A span with equal ends, which DateSpanText writes as a single date.
std::string DateText(const HistoryDate& date) { return DateSpanText({date, date}); }

// "00:30:00 01.03.2026": the archive's time key with the year.
std::string TimeText(const HistoryRecord& record) {
    // With two-digit fields the text takes nine characters and its terminator; snprintf cuts
    // anything longer to the buffer.
    char time[16];
    std::snprintf(time, sizeof time, "%02d:%02d:%02d ", record.hour, record.minute, record.second);
    return time + DateText(DateOf(record));
}

// "Температура 23,5 °C": a value as the passport names and writes it.
std::string ValueText(const HistoryPassport& passport, int channel, std::uint8_t value) {
    // The channel indexes the passport unchecked, so it must be one the passport has; the callers
    // here pass 0 and 1. A channel without a unit also loses the space before it.
    const std::string& unit = passport.channels[static_cast<std::size_t>(channel)].unit;
    return ChannelName(passport, channel) + " " + ChannelValueText(passport, channel, value) +
           (unit.empty() ? std::string() : " " + unit);
}

std::string RecordText(const std::optional<HistoryRecord>& record,
                       const HistoryPassport& passport) {
    // An empty summary has neither a first nor a last record, so both of its lines stay in the
    // report and read "нет".
    if (!record) return "нет";
    return TimeText(*record) + ", " + ValueText(passport, 0, record->data0) + ", " +
           ValueText(passport, 1, record->data1);
}

// "Температура мин., °C"
std::string ValueHeader(const HistoryPassport& passport, int channel, const char* which) {
    // The unit follows a comma here, not a space as after a value, because it applies to the whole
    // column; without a unit the comma goes too.
    const std::string& unit = passport.channels[static_cast<std::size_t>(channel)].unit;
    return ChannelName(passport, channel) + " " + which +
           (unit.empty() ? std::string() : ", " + unit);
}

}  // namespace

std::string ReportTitle(const PeriodSummary& summary) {
    return "Отчет за период " + DateSpanText(summary.period);
}

// The order of the push_back calls is the order of the report. Optional lines are left out
// altogether instead of being shown empty.
std::vector<ReportItem> ReportItems(const PeriodSummary& summary, const ReportSource& source) {
    std::vector<ReportItem> items;
    const HistoryPassport& passport = source.passport;
    if (!passport.site.empty()) items.push_back({"Объект", passport.site});
    // Device number 0 stands for a passport that names no device.
    if (passport.device != 0)
        items.push_back({"Устройство", "№ " + std::to_string(passport.device)});
    // One filled field in the passport is enough for every channel to get its line, which ties the
    // raw channel name to its title.
    if (!passport.IsEmpty()) {
        for (int channel = 0; channel < kPassportChannels; ++channel) {
            items.push_back({"Канал " + RawChannelName(channel), ChannelTitle(passport, channel)});
        }
    }
    items.push_back({"Архивный файл", PathText(source.archiveFile)});
    if (!source.historyFile.empty()) items.push_back({"История", PathText(source.historyFile)});
    if (!source.otherDevices.empty()) {
        items.push_back({"Другие устройства (в отчет не вошли)", source.otherDevices});
    }
    items.push_back(
        {"Период", "с " + DateText(summary.period.first) + " по " + DateText(summary.period.last)});
    items.push_back({"Дней в периоде", std::to_string(summary.DayCount())});
    items.push_back({"Записей", std::to_string(summary.records)});
    // This count and the days without records need not add up to the days of the period. With
    // records on 1 to 15 March and today the 15th, March has 31 days, 15 with records, 0 without
    // and 16 still to come.
    items.push_back({"Дней с записями", std::to_string(summary.daysWithRecords)});
    items.push_back({"Дней без записей", std::to_string(summary.DaysWithout())});
    if (summary.DaysWithout() > 0) {
        // When every day is without records, the words replace a span that would only repeat the
        // period.
        items.push_back({"Дни без записей", summary.DaysWithout() == summary.DayCount()
                                                ? std::string("весь период")
                                                : DateSpansText(DaysWithoutRecords(summary))});
    }
    // Days that are not without records though they have none, and those
    // that have too few: named apart, so that no one looks for lost records.
    const std::pair<DayState, const char*> kNoted[] = {
        {DayState::Partial, "Неполные дни"},
        {DayState::BeforeHistory, "Дни до начала истории"},
        {DayState::NotYet, "Дни, которые ещё не наступили"},
    };
    // DaysIn gives no spans for a state that no day has, and its line is dropped. Today is not
    // among these states; it gets its note in the day table alone.
    for (const auto& [state, label] : kNoted) {
        const std::vector<DateSpan> spans = DaysIn(summary, state);
        if (!spans.empty()) items.push_back({label, DateSpansText(spans)});
    }
    if (summary.offCalendar > 0) {
        // The archive takes day 200 or 30.02 as valid; such records belong
        // to no day of the table.
        items.push_back({"Записей с датой не из календаря (не вошли в таблицу)",
                         std::to_string(summary.offCalendar)});
    }
    items.push_back({"Первая запись", RecordText(summary.first, passport)});
    items.push_back({"Последняя запись", RecordText(summary.last, passport)});
    if (!source.madeAt.empty()) items.push_back({"Отчет составлен", source.madeAt});
    return items;
}

std::string NoRecordsText() { return "За период записей нет."; }

std::string ChartTitle() { return "Записей за день"; }

std::string ChartRecordsLegend() { return "записи"; }

std::string ChartMissingLegend() { return "дни без записей"; }

std::string DayTableTitle() { return "Записи по дням"; }

std::vector<std::string> DayTableHeaders(const PeriodSummary& summary,
                                         const HistoryPassport& passport) {
    // The order must match the cells of DayCells, and the count must match kDayColumns, or
    // kDayColumnsWithNote when the note is added.
    std::vector<std::string> headers{"Дата",
                                     "Записей",
                                     ValueHeader(passport, 0, "мин."),
                                     ValueHeader(passport, 0, "макс."),
                                     ValueHeader(passport, 1, "мин."),
                                     ValueHeader(passport, 1, "макс.")};
    if (summary.HasDayNotes()) headers.push_back("Примечание");
    return headers;
}

std::vector<std::string> DayCells(const PeriodDay& day, const std::string& none,
                                  const PeriodSummary& summary, const HistoryPassport& passport) {
    std::vector<std::string> cells{DateText(day.date), std::to_string(day.records)};
    // Lowest before highest and channel 0 before channel 1, as the headers have them.
    const std::pair<int, std::uint8_t> values[] = {
        {0, day.data0Low}, {0, day.data0High}, {1, day.data1Low}, {1, day.data1High}};
    for (const auto& [channel, value] : values) {
        // The fields of an empty day hold 0, which would read as a measured value, so the count
        // decides and not the value.
        cells.push_back(day.records > 0 ? ChannelValueText(passport, channel, value) : none);
    }
    // Asks the whole summary, not this day, so that each row is as long as the headers; a day
    // without a note gets an empty cell.
    if (summary.HasDayNotes()) cells.push_back(DayNote(day.state));
    return cells;
}

std::string DayNote(DayState state) {
    // There is no default case, so that a compiler can warn when a new state is given no text
    // here.
    switch (state) {
        case DayState::Partial:
            return "неполный день";
        case DayState::BeforeHistory:
            return "до начала истории";
        case DayState::Current:
            return "текущий день";
        case DayState::NotYet:
            return "ещё не наступил";
        case DayState::Records:
        case DayState::Without:
            break;
    }
    return {};
}

std::string PageText(int page, int pages) {
    return "Страница " + std::to_string(page) + " из " + std::to_string(pages);
}

std::string MonthName(int month) {
    static const char* const kNames[12] = {"январь",   "февраль", "март",   "апрель",
                                           "май",      "июнь",    "июль",   "август",
                                           "сентябрь", "октябрь", "ноябрь", "декабрь"};
    // Months count from 1 and the table from 0, so month 3 reads index 2, "март"; a number outside
    // 1 to 12 gives an empty string.
    if (month < 1 || month > 12) return {};
    return kNames[month - 1];
}
