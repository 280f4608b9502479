#include "ui/viewer_charts.h"

#include <QBarSeries>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QHelpEvent>
#include <QLineSeries>
#include <QPen>
#include <QToolTip>
#include <QValueAxis>
#include <algorithm>
#include <cmath>

namespace {

// Enough day labels to find one's way, few enough to stay readable.
constexpr int kMostDayLabels = 12;
// How near the cursor must come to a point of a line to name its record.
constexpr double kNearPixels = 10;
// Records either side of the cursor's number that may hold the nearest point.
constexpr int kNearRecords = 8;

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

QBarSet* ShowRecordsPerDay(QChart* chart, const std::vector<DayCount>& days, ChartTip& tip) {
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
    tip.SetLookup([days, series](QChart* on, const QPointF& position) -> QString {
        if (!on->plotArea().contains(position)) return {};
        const int index = static_cast<int>(std::lround(on->mapToValue(position, series).x()));
        if (index < 0 || index >= static_cast<int>(days.size())) return {};
        return DayTip(days[static_cast<std::size_t>(index)]);
    });
    return set;
}

void ShowDataBytes(QChart* chart, const std::vector<WalkRow>& rows, ChartTip& tip) {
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
    // A thousand points side by side: thin lines keep them apart. The
    // theme gives the colour once the series is on the chart.
    for (QLineSeries* line : {data0, data1}) {
        QPen pen = line->pen();
        pen.setWidthF(1);
        line->setPen(pen);
    }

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

    tip.SetLookup([rows, data0](QChart* on, const QPointF& position) -> QString {
        if (!on->plotArea().contains(position)) return {};
        const int under = static_cast<int>(std::lround(on->mapToValue(position, data0).x()));
        const WalkRow* nearest = nullptr;
        double nearestDistance = kNearPixels;
        for (int number = under - kNearRecords; number <= under + kNearRecords; ++number) {
            if (number < 1 || number > static_cast<int>(rows.size())) continue;
            const WalkRow& row = rows[static_cast<std::size_t>(number - 1)];
            if (row.state != SlotState::Valid) continue;
            for (std::uint8_t value : {row.record.Data0, row.record.Data1}) {
                const QPointF point = on->mapToPosition(QPointF(number, value), data0);
                const double distance =
                    std::hypot(point.x() - position.x(), point.y() - position.y());
                if (distance < nearestDistance) {
                    nearestDistance = distance;
                    nearest = &row;
                }
            }
        }
        return nearest != nullptr ? RecordTip(*nearest) : QString();
    });
}

ChartTip::ChartTip(QChartView* view) : QObject(view), view_(view), viewport_(view->viewport()) {
    viewport_->installEventFilter(this);
}

QString ChartTip::TextAt(const QPoint& viewportPosition) const {
    if (!lookup_) return {};
    QChart* chart = view_->chart();
    const QPointF position = chart->mapFromScene(view_->mapToScene(viewportPosition));
    return lookup_(chart, position);
}

bool ChartTip::eventFilter(QObject* watched, QEvent* event) {
    if (watched != viewport_ || event->type() != QEvent::ToolTip) return false;
    const auto* help = static_cast<QHelpEvent*>(event);
    const QString text = TextAt(help->pos());
    if (text.isEmpty()) {
        QToolTip::hideText();
    } else {
        QToolTip::showText(help->globalPos(), text, viewport_);
    }
    return true;
}
