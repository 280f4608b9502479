/*
 * Lays out the day, month and year labels of a time axis whose columns are consecutive days.
 * LayOutDateAxis expands the first date and the count into one vector of dates, and each row then
 * refers to it by column number. Label positions are in columns, with `to` one past the last,
 * while text widths and the gap share the unit of dayWidth. The form chosen for the months decides
 * whether a row of years is added. A month or year whose text does not fit keeps its span with an
 * empty text.
 */
#include "ui/report/date_axis.h"

#include <algorithm>
#include <optional>

#include "archive/history_dates.h"
#include "archive/period_report_texts.h"

namespace {

// How a month is named, from the longest form to the shortest.
enum class MonthForm { NameAndYear, NumberAndYear, Number, None };

QString MonthText(MonthForm form, const HistoryDate& date) {
    switch (form) {
        case MonthForm::NameAndYear:
            return QString::fromStdString(MonthName(date.month)) + QLatin1Char(' ') +
                   QString::number(date.year);
        case MonthForm::NumberAndYear:
            return QStringLiteral("%1.%2")
                .arg(date.month, 2, 10, QLatin1Char('0'))
                .arg(date.year, 4, 10, QLatin1Char('0'));
        case MonthForm::Number:
            return QString::number(date.month);
        case MonthForm::None:
            break;
    }
    return {};
}

// Columns grouped by a key of their dates: months or years.
template <typename Key>
std::vector<DateAxisLabel> Spans(const std::vector<HistoryDate>& dates, Key key) {
    // Dates must be in order, since each is compared with the one before it alone. 30 January to 2
    // February gives the month spans 0 to 2 and 2 to 4.
    std::vector<DateAxisLabel> spans;
    for (std::size_t i = 0; i < dates.size(); ++i) {
        // The test for the first column comes first: it keeps i - 1 in range and ensures
        // spans.back() below has an element.
        if (i == 0 || key(dates[i]) != key(dates[i - 1])) {
            spans.push_back({static_cast<double>(i), static_cast<double>(i), {}});
        }
        spans.back().to = static_cast<double>(i + 1);
    }
    return spans;
}

// Day labels: the first of each month first, then every `step`-th day where
// it keeps clear of those already placed.
std::vector<DateAxisLabel> DayLabels(const std::vector<HistoryDate>& dates, int step,
                                     double dayWidth, const QFontMetricsF& metrics, double gap) {
    // Step 2 takes odd days, so that it runs on from the 1st; steps 5 and 10 take multiples: 1, 5,
    // 10, 15.
    const auto wanted = [step](int day) {
        if (step == 1 || day == 1) return true;
        if (step == 2) return day % 2 == 1;
        return day % step == 0;
    };
    struct Placed {
        double left;
        double right;
    };
    std::vector<Placed> placed;
    std::vector<DateAxisLabel> labels;
    const auto place = [&](std::size_t i) {
        const QString text = QString::number(dates[i].day);
        const double centre = (static_cast<double>(i) + 0.5) * dayWidth;
        // Half the gap on each side leaves a full gap between neighbours; labels that just touch
        // here are both kept.
        const double half = metrics.horizontalAdvance(text) / 2 + gap / 2;
        const Placed here{centre - half, centre + half};
        for (const Placed& other : placed) {
            if (here.left < other.right && other.left < here.right) return;
        }
        placed.push_back(here);
        labels.push_back({static_cast<double>(i), static_cast<double>(i + 1), text});
    };
    // The firsts claim their room before other days, so with step 5 a crowded 30 gives way to the
    // 1 that follows it.
    for (std::size_t i = 0; i < dates.size(); ++i) {
        if (dates[i].day == 1) place(i);
    }
    for (std::size_t i = 0; i < dates.size(); ++i) {
        if (dates[i].day != 1 && wanted(dates[i].day)) place(i);
    }
    // The two passes left the firsts ahead of earlier days; this restores column order.
    std::sort(labels.begin(), labels.end(),
              [](const DateAxisLabel& a, const DateAxisLabel& b) { return a.from < b.from; });
    return labels;
}

}  // namespace

DateAxis LayOutDateAxis(const HistoryDate& first, int dayCount, double dayWidth,
                        const QFontMetricsF& metrics, double gap) {
    DateAxis axis;
    if (dayCount <= 0 || dayWidth <= 0 || !IsCalendarDate(first)) return axis;
    std::vector<HistoryDate> dates;
    dates.reserve(static_cast<std::size_t>(dayCount));
    for (HistoryDate date = first; static_cast<int>(dates.size()) < dayCount;
         date = NextDay(date)) {
        dates.push_back(date);
    }

    const double widestDay = metrics.horizontalAdvance(QStringLiteral("30")) + gap;
    // The smallest step whose columns hold the widest day wins: with dayWidth 6 and widestDay 20,
    // steps 1 and 2 give 6 and 12, step 5 gives 30. If even 10 is too narrow, the row of days
    // stays empty.
    for (int step : {1, 2, 5, 10}) {
        if (step * dayWidth >= widestDay) {
            axis.days = DayLabels(dates, step, dayWidth, metrics, gap);
            break;
        }
    }

    // Counting months through the years keeps December and the next January apart, as well as the
    // same month of two years.
    axis.months = Spans(dates, [](const HistoryDate& d) { return d.year * 12 + d.month; });
    const auto fits = [&](const DateAxisLabel& span, const QString& text) {
        return metrics.horizontalAdvance(text) + gap <= (span.to - span.from) * dayWidth;
    };
    // A month from its first day to its last.
    const auto whole = [&](const DateAxisLabel& span) {
        // Asking whether the next day is a 1st avoids any table of month lengths, leap years
        // included.
        return dates[static_cast<std::size_t>(span.from)].day == 1 &&
               NextDay(dates[static_cast<std::size_t>(span.to) - 1]).day == 1;
    };
    const bool anyWhole = std::any_of(axis.months.begin(), axis.months.end(), whole);
    // One form for all whole months (or for all, when none is whole), the
    // longest that fits every one of them.
    MonthForm form = MonthForm::None;
    for (MonthForm candidate :
         {MonthForm::NameAndYear, MonthForm::NumberAndYear, MonthForm::Number}) {
        const bool fitsAll =
            std::all_of(axis.months.begin(), axis.months.end(), [&](const DateAxisLabel& span) {
                // A cut month must not shorten the names of whole ones: two days of January leave
                // February its full name.
                if (anyWhole && !whole(span)) return true;
                return fits(span, MonthText(candidate, dates[static_cast<std::size_t>(span.from)]));
            });
        if (fitsAll) {
            form = candidate;
            break;
        }
    }
    for (DateAxisLabel& span : axis.months) {
        const HistoryDate& date = dates[static_cast<std::size_t>(span.from)];
        // A month cut short by an end of the period may take the shorter
        // form with the year, or none.
        std::optional<MonthForm> shown;
        for (MonthForm candidate : {form, MonthForm::NumberAndYear}) {
            if (candidate == MonthForm::None) continue;
            // With bare numbers the year stands in its own row, so a cut month does not repeat it.
            if (form == MonthForm::Number && candidate != form) continue;
            if (fits(span, MonthText(candidate, date))) {
                shown = candidate;
                break;
            }
        }
        if (shown) span.text = MonthText(*shown, date);
    }

    // The longer forms already carry the year in the month's text.
    if (form == MonthForm::Number || form == MonthForm::None) {
        axis.years = Spans(dates, [](const HistoryDate& d) { return d.year; });
        for (DateAxisLabel& span : axis.years) {
            const QString text = QString::number(dates[static_cast<std::size_t>(span.from)].year);
            if (fits(span, text)) span.text = text;
        }
    }
    return axis;
}
