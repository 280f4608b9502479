#pragma once

#include <QColor>
#include <QString>
#include <cstdint>
#include <vector>

#include "archive/archive_summary.h"
#include "archive/archive_walk.h"
#include "ui/chart_widget.h"

// The colours of the viewer's charts, the same over the file and over the
// history.
inline const QColor kDayColor(70, 110, 160);
inline const QColor kData0Color(32, 159, 223);
inline const QColor kData1Color(120, 170, 50);

// A byte as the charts' tips name it: "1A (26)".
QString ByteText(std::uint8_t value);

// Shows the valid records per day as bars, from the oldest day to the
// newest in ring order; a day without records is an empty place on the
// axis. Over a day's column the tip names the day.
void ShowRecordsPerDay(ChartWidget& chart, const std::vector<DayCount>& days);

// Shows Data0 and Data1 of the valid records against their number, the
// newest on the right. Near a point the tip names its record.
void ShowDataBytes(ChartWidget& chart, const std::vector<WalkRow>& rows);

// What the tips say: "03.12: 24 записи", and "№ 12, 05:07:09 03.12:
// Data0 1A (26), Data1 07 (7)".
QString DayTip(const DayCount& day);
QString RecordTip(const WalkRow& row);

// The time the shown part of a chart covers, for its saved picture: "с 25.05
// по 15.06" for the days from `shown.low` to `shown.high`, and "с 18:00:00
// 25.05 по 23:30:00 15.06" for the valid records numbered from `shown.low`
// to `shown.high`; "записей нет" when none is there.
QString DayPeriod(const std::vector<DayCount>& days, ChartWidget::Range shown);
QString RecordPeriod(const std::vector<WalkRow>& rows, ChartWidget::Range shown);
