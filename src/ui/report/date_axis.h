#pragma once

#include <QFontMetricsF>
#include <QString>
#include <vector>

#include "archive/history_record.h"

// The labels under a chart whose x axis runs over calendar days, one
// column per day: the day of the month where there is room, the month and
// its year under them, and the years alone when even the months' numbers
// get too narrow. Columns are counted from the first day: column i spans
// i to i + 1.
struct DateAxisLabel {
    double from = 0;  // the first column it stands for
    double to = 0;    // just after the last
    QString text;     // centred over the columns; empty for a tick alone
};

struct DateAxis {
    // Day numbers "1" ... "31", each under its column; none when the days
    // are too narrow for even every tenth day.
    std::vector<DateAxisLabel> days;
    // Every month in the span: "март 2026", "03.2026", or "3" when the
    // years have a row of their own. The text of a month at an end of the
    // period too short for it is left out.
    std::vector<DateAxisLabel> months;
    // The years, when the months' texts do not name them.
    std::vector<DateAxisLabel> years;
};

// The labels for `dayCount` days from `first` (a calendar date) at
// `dayWidth` per column, measured in `metrics`, at least `gap` apart.
DateAxis LayOutDateAxis(const HistoryDate& first, int dayCount, double dayWidth,
                        const QFontMetricsF& metrics, double gap);
