#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <vector>

#include "archive/archive_summary.h"
#include "archive/archive_walk.h"

class QBarSet;
class QChart;
class QChartView;

// The tooltip of a chart view: when Qt asks for one over the plot, `Lookup`
// names what is under the cursor. The chart's own items carry no tooltips,
// so the chart would otherwise hide any text shown for them.
class ChartTip final : public QObject {
  public:
    // From a point in chart coordinates; empty for nothing there.
    using Lookup = std::function<QString(QChart* chart, const QPointF& position)>;

    explicit ChartTip(QChartView* view);
    void SetLookup(Lookup lookup) { lookup_ = std::move(lookup); }
    // What the tooltip would say at a point of the view's viewport.
    QString TextAt(const QPoint& viewportPosition) const;

    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QChartView* view_;
    // Kept apart from the view: while the view is being destroyed its
    // viewport still sends events here, and the view can no longer be asked.
    QWidget* viewport_;
    Lookup lookup_;
};

// Shows the valid records per day as bars, from the oldest day to the
// newest in ring order; a day without records is an empty place on the
// axis. Over a day's column the tip names the day. Returns the bar set.
QBarSet* ShowRecordsPerDay(QChart* chart, const std::vector<DayCount>& days, ChartTip& tip);

// Shows Data0 and Data1 of the valid records against their number, the
// newest on the right. Near a point the tip names its record.
void ShowDataBytes(QChart* chart, const std::vector<WalkRow>& rows, ChartTip& tip);

// What the tips say: "03.12: 24 записи", and "№ 12, 05:07:09 03.12:
// Data0 1A (26), Data1 07 (7)".
QString DayTip(const DayCount& day);
QString RecordTip(const WalkRow& row);
