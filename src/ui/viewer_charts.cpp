/*
 * Turns archive rows and per-day counts into what a ChartWidget draws and into the words of its
 * tips and saved pictures. Both Show functions fill the chart and leave it a tip callback that
 * owns its copy of the rows or days, so the caller's vectors need not outlive the call. A hit's
 * index is looked up in that copy, so bars or points and the copy must keep the same order and
 * length.
 */
#include "ui/viewer_charts.h"

#include <algorithm>
#include <cmath>

namespace {

const char* const kNoRecords = "записей нет";

QString DateText(const DayCount& day) {
    return QStringLiteral("%1.%2")
        .arg(day.day, 2, 10, QLatin1Char('0'))
        .arg(day.month, 2, 10, QLatin1Char('0'));
}

QString Period(const QString& from, const QString& to) {
    return QStringLiteral("с %1 по %2").arg(from, to);
}

}  // namespace

// Upper case is applied before the decimal number goes in: 26 gives "1a (%2)", then "1A (%2)",
// then "1A (26)".
QString ByteText(std::uint8_t value) {
    return QStringLiteral("%1 (%2)").arg(value, 2, 16, QLatin1Char('0')).toUpper().arg(value);
}

QString DayTip(const DayCount& day) {
    return DateText(day) + ": " +
           QString::fromStdString(CountOf(day.records, "запись", "записи", "записей"));
}

QString RecordTip(const WalkRow& row) {
    // The last three texts go in with one call, which replaces their places in a single pass, so a
    // percent sign inside one is not taken for a place.
    return QStringLiteral("№ %1, %2: Data0 %3, Data1 %4")
        .arg(row.position)
        .arg(QString::fromStdString(row.timeKey), ByteText(row.record.Data0),
             ByteText(row.record.Data1));
}

void ShowRecordsPerDay(ChartWidget& chart, const std::vector<DayCount>& days) {
    std::vector<ChartWidget::Bar> bars;
    bars.reserve(days.size());
    int most = 0;
    for (const DayCount& day : days) {
        bars.push_back({DateText(day), static_cast<double>(day.records)});
        most = std::max(most, day.records);
    }
    chart.SetBars(std::move(bars), kDayColor);
    chart.SetXLabels({});
    // The top is at least 1, so no days, or days with zero records, still give the axis a height.
    chart.SetYRange({0, static_cast<double>(std::max(1, most))}, true);
    chart.SetTipText([days](const ChartWidget::Hit& hit) {
        return DayTip(days[static_cast<std::size_t>(hit.index)]);
    });
}

void ShowDataBytes(ChartWidget& chart, const std::vector<WalkRow>& rows) {
    // The points of both lines are the valid rows in order; a point's index
    // finds its row.
    std::vector<WalkRow> valid;
    ChartWidget::Line data0{QStringLiteral("Data0"), kData0Color, {}};
    ChartWidget::Line data1{QStringLiteral("Data1"), kData1Color, {}};
    for (const WalkRow& row : rows) {
        // Both lines gain a point for the same row, so one index into `valid` serves either line.
        if (row.state != SlotState::Valid) continue;
        valid.push_back(row);
        data0.points.emplace_back(row.position, row.record.Data0);
        data1.points.emplace_back(row.position, row.record.Data1);
    }
    // The axis runs over the records shown, from number 1 at the least.
    int lowest = 0;
    int highest = 0;
    // Rows of every state count here, so the axis also covers numbers that have no point. A
    // `lowest` of 0 means no number has been taken yet.
    for (const WalkRow& row : rows) {
        if (lowest == 0 || row.position < lowest) lowest = row.position;
        highest = std::max(highest, row.position);
    }
    lowest = std::max(1, lowest);
    chart.SetLines({std::move(data0), std::move(data1)});
    chart.SetXLabels({});
    // The range is at least 1 wide: no rows give 1 to 2, a single row numbered 5 gives 5 to 6.
    chart.SetXRange(
        {static_cast<double>(lowest), static_cast<double>(std::max(lowest + 1, highest))});
    chart.SetYRange({0, 255}, false);
    chart.SetTipText([valid = std::move(valid)](const ChartWidget::Hit& hit) {
        return RecordTip(valid[static_cast<std::size_t>(hit.index)]);
    });
}

QString DayPeriod(const std::vector<DayCount>& days, ChartWidget::Range shown) {
    const long first = std::max(0L, std::lround(std::ceil(shown.low)));
    const long last =
        std::min(static_cast<long>(days.size()) - 1, std::lround(std::floor(shown.high)));
    if (first > last) return kNoRecords;
    return Period(DateText(days[static_cast<std::size_t>(first)]),
                  DateText(days[static_cast<std::size_t>(last)]));
}

// Relies on the rows coming newest first: the first match is the newest and the last match the
// oldest. A single match is named at both ends.
QString RecordPeriod(const std::vector<WalkRow>& rows, ChartWidget::Range shown) {
    const WalkRow* newest = nullptr;
    const WalkRow* oldest = nullptr;
    for (const WalkRow& row : rows) {
        if (row.state != SlotState::Valid || row.position < shown.low ||
            row.position > shown.high) {
            continue;
        }
        if (newest == nullptr) newest = &row;
        oldest = &row;
    }
    if (newest == nullptr) return kNoRecords;
    return Period(QString::fromStdString(oldest->timeKey), QString::fromStdString(newest->timeKey));
}
