#include "ui/viewer_charts.h"

#include <QBarSeries>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QCursor>
#include <QLineSeries>
#include <QToolTip>
#include <QValueAxis>
#include <algorithm>
#include <cmath>

namespace {

// Enough day labels to find one's way, few enough to stay readable.
constexpr int kMostDayLabels = 12;

QString DateText(const DayCount& day) {
    return QStringLiteral("%1.%2")
        .arg(day.day, 2, 10, QLatin1Char('0'))
        .arg(day.month, 2, 10, QLatin1Char('0'));
}

QString ByteText(std::uint8_t value) {
    return QStringLiteral("%1 (%2)").arg(value, 2, 16, QLatin1Char('0')).toUpper().arg(value);
}

void ClearChart(QChart* chart) {
    chart->removeAllSeries();
    for (QAbstractAxis* axis : chart->axes()) {
        chart->removeAxis(axis);
        delete axis;
    }
}

void ShowTip(const QString& text) { QToolTip::showText(QCursor::pos(), text); }

}  // namespace

QString DayTip(const DayCount& day) {
    return DateText(day) + ": " +
           QString::fromStdString(CountOf(day.records, "запись", "записи", "записей"));
}

QString RecordTip(const WalkRow& row) {
    return QStringLiteral("№ %1, %2: Data0 %3, Data1 %4")
        .arg(row.position)
        .arg(QString::fromStdString(row.timeKey), ByteText(row.record.Data0),
             ByteText(row.record.Data1));
}

QBarSet* ShowRecordsPerDay(QChart* chart, const std::vector<DayCount>& days) {
    ClearChart(chart);
    auto* set = new QBarSet(QStringLiteral("Записей за день"));
    set->setColor(QColor(70, 110, 160));
    set->setBorderColor(QColor(40, 70, 110));
    QList<qreal> values;
    values.reserve(static_cast<qsizetype>(days.size()));
    int most = 0;
    for (const DayCount& day : days) {
        values.append(day.records);
        most = std::max(most, day.records);
    }
    set->append(values);
    QObject::connect(set, &QBarSet::hovered, set, [days](bool shown, int index) {
        if (!shown) {
            QToolTip::hideText();
            return;
        }
        if (index >= 0 && index < static_cast<int>(days.size())) {
            ShowTip(DayTip(days[static_cast<std::size_t>(index)]));
        }
    });

    auto* series = new QBarSeries;
    series->append(set);
    series->setBarWidth(0.8);
    chart->addSeries(series);

    // Days sit at 0, 1, 2 ... on a value axis, so that a long archive gets
    // a label every few days instead of one per bar.
    auto* dayAxis = new QCategoryAxis;
    dayAxis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    const int count = static_cast<int>(days.size());
    const int step = std::max(1, (count + kMostDayLabels - 1) / kMostDayLabels);
    for (int i = 0; i < count; i += step) {
        dayAxis->append(DateText(days[static_cast<std::size_t>(i)]), i);
    }
    dayAxis->setRange(-0.5, std::max(0, count - 1) + 0.5);
    dayAxis->setGridLineVisible(false);
    chart->addAxis(dayAxis, Qt::AlignBottom);
    series->attachAxis(dayAxis);

    auto* countAxis = new QValueAxis;
    countAxis->setLabelFormat(QStringLiteral("%d"));
    countAxis->setRange(0, std::max(1, most));
    countAxis->applyNiceNumbers();
    chart->addAxis(countAxis, Qt::AlignLeft);
    series->attachAxis(countAxis);

    chart->legend()->hide();
    return set;
}

void ShowDataBytes(QChart* chart, const std::vector<WalkRow>& rows) {
    ClearChart(chart);
    auto* data0 = new QLineSeries;
    auto* data1 = new QLineSeries;
    data0->setName(QStringLiteral("Data0"));
    data1->setName(QStringLiteral("Data1"));
    QList<QPointF> points0;
    QList<QPointF> points1;
    for (const WalkRow& row : rows) {
        if (row.state != SlotState::Valid) continue;
        points0.append(QPointF(row.position, row.record.Data0));
        points1.append(QPointF(row.position, row.record.Data1));
    }
    data0->replace(points0);
    data1->replace(points1);
    chart->addSeries(data0);
    chart->addSeries(data1);

    // The nearest record to the cursor's place on the line.
    const auto tip = [rows](const QPointF& point, bool shown) {
        if (!shown) {
            QToolTip::hideText();
            return;
        }
        const int position = static_cast<int>(std::lround(point.x()));
        if (position >= 1 && position <= static_cast<int>(rows.size())) {
            ShowTip(RecordTip(rows[static_cast<std::size_t>(position - 1)]));
        }
    };
    QObject::connect(data0, &QLineSeries::hovered, data0, tip);
    QObject::connect(data1, &QLineSeries::hovered, data1, tip);

    auto* numberAxis = new QValueAxis;
    numberAxis->setLabelFormat(QStringLiteral("%d"));
    numberAxis->setRange(0, std::max<int>(1, static_cast<int>(rows.size())));
    numberAxis->setTickType(QValueAxis::TicksDynamic);
    numberAxis->setTickAnchor(0);
    numberAxis->setTickInterval(100);
    // Time runs left to right: the newest record, number 1, on the right.
    numberAxis->setReverse(true);
    numberAxis->setTitleText(QStringLiteral("№ записи (1 — самая новая)"));
    chart->addAxis(numberAxis, Qt::AlignBottom);
    data0->attachAxis(numberAxis);
    data1->attachAxis(numberAxis);

    auto* valueAxis = new QValueAxis;
    valueAxis->setLabelFormat(QStringLiteral("%d"));
    valueAxis->setRange(0, 255);
    valueAxis->setTickType(QValueAxis::TicksDynamic);
    valueAxis->setTickAnchor(0);
    valueAxis->setTickInterval(50);
    chart->addAxis(valueAxis, Qt::AlignLeft);
    data0->attachAxis(valueAxis);
    data1->attachAxis(valueAxis);

    chart->legend()->show();
    chart->legend()->setAlignment(Qt::AlignTop);
}
