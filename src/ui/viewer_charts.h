#pragma once

#include <QString>
#include <vector>

#include "archive/archive_summary.h"
#include "archive/archive_walk.h"

class QBarSet;
class QChart;

// Shows the valid records per day as bars, from the oldest day to the
// newest in ring order; a day without records is an empty place on the
// axis. Hovering a bar names its day. Returns the one bar set.
QBarSet* ShowRecordsPerDay(QChart* chart, const std::vector<DayCount>& days);

// Shows Data0 and Data1 of the valid records against their number, the
// newest on the right. Hovering a line names the record under the cursor.
void ShowDataBytes(QChart* chart, const std::vector<WalkRow>& rows);

// What hovering names: "03.12: 24 записи", and "№ 12, 05:07:09 03.12:
// Data0 1A (26), Data1 07 (7)".
QString DayTip(const DayCount& day);
QString RecordTip(const WalkRow& row);
