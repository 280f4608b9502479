/*
 * Presents history records as a sortable table, a time filter, two charts and spreadsheet text.
 * The table, the line chart and the period text expect records oldest first, and numbers are
 * counted from the end of the vector. HistoryFilter turns its parsed text into two HistoryKey
 * bounds whenever the text or the newest record changes; Accepts, Select and DaySpan then only
 * read them. Both charts count time in days from the first day of the span they are given, so
 * HistoryChartPeriod needs the same span and records as the chart it describes.
 */
#include "ui/history_view.h"

#include <QFontMetricsF>
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "archive/archive_summary.h"
#include "archive/history_dates.h"
#include "archive/history_text.h"
#include "archive/history_years.h"
#include "ui/viewer_charts.h"

namespace {

constexpr int kSecondsPerDay = 86400;
// Spans of dates without years read across New Year up to this long.
constexpr long kLongestNewYearSpanDays = 183;

QString DateText(const HistoryDate& date) { return QString::fromStdString(HistoryDateText(date)); }

int SecondOf(const HistoryRecord& r) { return r.hour * 3600 + r.minute * 60 + r.second; }

}  // namespace

// Packs a moment into one number that sorts as time does: 16 places for the month and 32 for the
// day leave room for every value, and for 0 as a place below the first. 12.03.2026 01:00:00 gives
// ((2026 * 16 + 3) * 32 + 12) * 86400 + 3600 = 89633091600, too big for 32 bits. The places left
// unused make the difference of two keys no measure of elapsed time; DayNumber serves for that.
long long HistoryKey(int year, int month, int day, int second) {
    return ((static_cast<long long>(year) * 16 + month) * 32 + day) * kSecondsPerDay + second;
}

// ---------------------------------------------------------------- the table

void HistoryTableModel::SetPassport(const HistoryPassport& passport) {
    // A reset makes attached views drop their selection and current row, so an equal passport does
    // not cause one. A different one changes both cells and headers, hence the full reset.
    if (passport == passport_) return;
    beginResetModel();
    passport_ = passport;
    endResetModel();
}

void HistoryTableModel::SetRecords(std::vector<HistoryRecord> records) {
    beginResetModel();
    records_ = std::move(records);
    // Must run inside the reset: order_ holds indexes into the old records until it is rebuilt,
    // and a view reading in between could reach past the end.
    Order();
    endResetModel();
}

// Rebuilds order_, which maps a table row to an index in records_; the records themselves never
// move. Three records start as 2, 1, 0, which is the ascending order by number. Each call starts
// from there again, so an earlier sort leaves no trace in the result.
void HistoryTableModel::Order() {
    const int count = static_cast<int>(records_.size());
    order_.resize(records_.size());
    // Newest first: number 1 is the last record.
    for (int row = 0; row < count; ++row) order_[static_cast<std::size_t>(row)] = count - 1 - row;
    const auto byte = [this](int index) -> int {
        const HistoryRecord& r = records_[static_cast<std::size_t>(index)];
        return sortColumn_ == kData0 ? r.data0 : sortColumn_ == kData1 ? r.data1 : r.data7;
    };
    if (sortColumn_ == kData0 || sortColumn_ == kData1 || sortColumn_ == kData7) {
        // The stable sort keeps equal bytes newest first, as the rows stood before it.
        std::stable_sort(order_.begin(), order_.end(),
                         [&](int a, int b) { return byte(a) < byte(b); });
    } else if (sortColumn_ == kTime) {
        // Oldest first, as the calendar runs.
        std::reverse(order_.begin(), order_.end());
    }
    // Turns the whole order round, ties included: in a descending sort by a byte, equal values
    // stand oldest first.
    if (sortOrder_ == Qt::DescendingOrder) std::reverse(order_.begin(), order_.end());
}

void HistoryTableModel::sort(int column, Qt::SortOrder order) {
    // Qt passes -1 for "no sort column"; the order then stays as it was.
    if (column < 0 || column >= kColumnCount) return;
    // A layout change rather than a reset, since the same records stay and only their rows differ.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    sortColumn_ = column;
    sortOrder_ = order;
    Order();
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

std::vector<HistoryRecord> HistoryTableModel::RowsInOrder() const {
    std::vector<HistoryRecord> rows;
    rows.reserve(order_.size());
    for (int index : order_) rows.push_back(records_[static_cast<std::size_t>(index)]);
    return rows;
}

// The row is not checked here; the caller must keep it between 0 and rowCount() - 1.
const HistoryRecord& HistoryTableModel::RecordAt(int row) const {
    return records_[static_cast<std::size_t>(order_[static_cast<std::size_t>(row)])];
}

// The number belongs to the record, not to the row, so sorting does not change it: of 5 records,
// index 4 is number 1 and index 0 is number 5.
int HistoryTableModel::NumberAt(int row) const {
    return static_cast<int>(records_.size()) - order_[static_cast<std::size_t>(row)];
}

int HistoryTableModel::rowCount(const QModelIndex& parent) const {
    // A valid parent is a cell, and cells of a flat table have no children; Qt's model rules ask
    // for 0 here.
    return parent.isValid() ? 0 : static_cast<int>(records_.size());
}

int HistoryTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumnCount;
}

QVariant HistoryTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= kColumnCount) return {};
    const HistoryRecord& r = RecordAt(index.row());
    // Any column but the first two data columns yields data7, so this is called only once the
    // number and time columns are ruled out.
    const auto byte = [&]() -> std::uint8_t {
        return index.column() == kData0 ? r.data0 : index.column() == kData1 ? r.data1 : r.data7;
    };
    switch (role) {
        case Qt::DisplayRole:
            if (index.column() == kNumber) return NumberAt(index.row());
            if (index.column() == kTime) return QString::fromStdString(HistoryTimeKey(r));
            // With a passport, the two channels read as its values; Data7 belongs to no channel
            // and stays hexadecimal.
            if (!passport_.IsEmpty() && index.column() != kData7) {
                return QString::fromStdString(
                    ChannelValueText(passport_, index.column() == kData0 ? 0 : 1, byte()));
            }
            // Two hexadecimal digits, padded with a zero: 10 reads as "0A". The tooltip gives the
            // same byte in decimal.
            return QStringLiteral("%1").arg(byte(), 2, 16, QLatin1Char('0')).toUpper();
        case Qt::ToolTipRole:
            if (index.column() >= kData0) return QString::number(byte());
            return {};
        case Qt::TextAlignmentRole:
            if (index.column() == kTime) {
                return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
            }
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        default:
            return {};
    }
}

QVariant HistoryTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= kColumnCount) return {};
    static const char* const kHeaders[kColumnCount] = {"№", "Время", "Data0", "Data1", "Data7"};
    if (role == Qt::DisplayRole && (section == kData0 || section == kData1)) {
        // The channel titles come from the passport, so the Data0 and Data1 entries of kHeaders
        // only keep the places.
        return QString::fromStdString(ChannelTitle(passport_, section == kData0 ? 0 : 1));
    }
    if (role == Qt::DisplayRole) return QString::fromUtf8(kHeaders[section]);
    if (role == Qt::ToolTipRole && section == kNumber) {
        return QStringLiteral("1 — самая новая запись истории среди показанных");
    }
    return {};
}

// ---------------------------------------------------------------- the filter

bool HistoryFilter::Parse(const QString& text) {
    const bool understood = parsed_.Parse(text);
    // Run even for text that was not understood, so that the flags of the previous text do not
    // linger.
    Resolve();
    return understood;
}

void HistoryFilter::SetNewest(std::optional<HistoryDate> newest) {
    newest_ = newest;
    // Dates written without a year are placed relative to the newest record, so the bounds have to
    // be worked out again.
    Resolve();
}

// Works out first_ and last_ for a filter that names a date. With times of day only, byDates_
// stays false and Accepts compares seconds instead. A range that still runs backwards at the end
// sets reversed_, which accepts no record.
void HistoryFilter::Resolve() {
    reversed_ = false;
    byDates_ = false;
    if (!parsed_.Active() || !parsed_.Understood()) return;
    const TimeFilter::Bound& from = parsed_.From();
    const TimeFilter::Bound& to = parsed_.To();
    if (!from.hasDate && !to.hasDate) return;
    byDates_ = true;
    // With no newest record known, no day and month come after 31.12, so a date without a year
    // falls in 9999.
    const HistoryDate newest = newest_.value_or(HistoryDate{9999, 12, 31});
    // A date without a year: the last such day up to the newest record.
    const auto yearOf = [&](const TimeFilter::Bound& bound) {
        if (bound.year != 0) return bound.year;
        // With the newest record on 12.03.2026, 20.12 means 2025, as that day has not come yet in
        // 2026, while 05.03 means 2026.
        const bool after = std::pair(bound.month, bound.day) > std::pair(newest.month, newest.day);
        return newest.year - (after ? 1 : 0);
    };
    HistoryDate first{from.open ? 0 : yearOf(from), from.month, from.day};
    HistoryDate last{to.open ? 0 : yearOf(to), to.month, to.day};
    // An end written without its year takes the other end's.
    if (!from.open && !to.open) {
        // From 01.02.2025 to 15.03 thus ends in 2025, even if the newest record is of 2026.
        if (from.year != 0 && to.year == 0) last.year = from.year;
        if (from.year == 0 && to.year != 0) first.year = to.year;
    }
    // NextDay gets calendar dates only; 29.02 may have landed in an ordinary year. Such a day
    // still makes a usable key, between those of 28.02 and 01.03.
    if (parsed_.EndOnNextDay() && IsCalendarDate(last)) last = NextDay(last);
    first_ = from.open ? HistoryKey(0, 0, 0, 0)
                       : HistoryKey(first.year, first.month, first.day, from.first);
    // An open end lies beyond any date with a four-digit year, as an open start lies below any
    // real day.
    last_ =
        to.open ? HistoryKey(10000, 0, 0, 0) : HistoryKey(last.year, last.month, last.day, to.last);
    if (from.open || to.open || first_ <= last_) return;
    // Over New Year, when one of the ends has no year of its own to keep.
    const bool shiftable = to.year == 0 || from.year == 0;
    // With the newest record on 25.12.2026, from 20.12 to 10.01 first gives 2026 for both and runs
    // backwards. Moving the end to 10.01.2027 makes 21 days, so the range is taken as one over New
    // Year. From 10.06 to 01.03 would make 264 days, above the limit, and stays reversed.
    if (shiftable && IsCalendarDate(first) && IsCalendarDate(last)) {
        HistoryDate later = last;
        ++later.year;
        if (IsCalendarDate(later) &&
            DayNumber(later) - DayNumber(first) <= kLongestNewYearSpanDays) {
            // Only the end written without a year may move. If the start was written so and the
            // end was not, the start goes back a year instead.
            if (to.year == 0) {
                last_ = HistoryKey(later.year, later.month, later.day, to.last);
            } else {
                first_ = HistoryKey(first.year - 1, first.month, first.day, from.first);
            }
            return;
        }
    }
    reversed_ = true;
}

bool HistoryFilter::Accepts(const HistoryRecord& r) const {
    if (!parsed_.Active()) return true;
    // Text that is not understood shows nothing, whereas an empty filter shows everything.
    if (!parsed_.Understood() || reversed_) return false;
    const int second = SecondOf(r);
    if (!byDates_) {
        // Times of day, on every day.
        const TimeFilter::Bound& from = parsed_.From();
        const TimeFilter::Bound& to = parsed_.To();
        const int first = from.open ? 0 : from.first;
        const int last = to.open ? kSecondsPerDay - 1 : to.last;
        // A range of times that runs backwards goes over midnight. With first 79200 (22:00) and
        // last 21600 (06:00), 23:30 is 84600 and passes, while 12:00 is 43200 and does not.
        return first <= last ? first <= second && second <= last
                             : second >= first || second <= last;
    }
    const long long key = HistoryKey(r.year, r.month, r.day, second);
    return first_ <= key && key <= last_;
}

namespace {

// The day of a moment that HistoryKey made; none for one that is no
// calendar date.
std::optional<HistoryDate> DayOfKey(long long key) {
    // Undoes HistoryKey from the right, the division dropping the seconds: 89633091600 gives
    // 1037420, whose remainder by 32 is day 12; the 32419 left gives month 3 and year 2026.
    long long rest = key / kSecondsPerDay;
    const int day = static_cast<int>(rest % 32);
    rest /= 32;
    const int month = static_cast<int>(rest % 16);
    const HistoryDate date{static_cast<int>(rest / 16), month, day};
    if (!IsCalendarDate(date)) return std::nullopt;
    return date;
}

}  // namespace

// Starts from the days of the records shown and lets each end given by a date filter replace its
// own, so that a chart covers the days asked for even where they have no records.
std::optional<DateSpan> HistoryFilter::DaySpan(const std::vector<HistoryRecord>& shown) const {
    const std::optional<DateSpan> ofRecords = SpanOfRecords(shown);
    std::optional<HistoryDate> first = ofRecords ? std::optional(ofRecords->first) : std::nullopt;
    std::optional<HistoryDate> last = ofRecords ? std::optional(ofRecords->last) : std::nullopt;
    if (parsed_.Active() && parsed_.Understood() && byDates_ && !reversed_) {
        if (!parsed_.From().open) {
            // A bound that is no calendar date, such as 29.02 of an ordinary year, leaves the
            // records' own end in place.
            if (const auto day = DayOfKey(first_)) first = day;
        }
        if (!parsed_.To().open) {
            if (const auto day = DayOfKey(last_)) last = day;
        }
    }
    if (!first && !last) return std::nullopt;
    // One end given and no record: a chart of that one day.
    if (!first) first = last;
    if (!last) last = first;
    // The ends can cross when `shown` holds records outside this filter; there is no span to draw
    // then.
    if (DayNumber(*last) < DayNumber(*first)) return std::nullopt;
    return DateSpan{*first, *last};
}

std::vector<HistoryRecord> HistoryFilter::Select(const std::vector<HistoryRecord>& all) const {
    if (!parsed_.Active()) return all;
    std::vector<HistoryRecord> shown;
    for (const HistoryRecord& r : all) {
        // The order of `all` is kept, which the table's numbers and the charts depend on.
        if (Accepts(r)) shown.push_back(r);
    }
    return shown;
}

// ---------------------------------------------------------------- the charts

namespace {

// Month ticks ("03.2026") at the first day of every month, every second,
// third, ... month when they would crowd; days ("12.03.2026") once the
// shown part is short enough for them.
ChartWidget::XLabels MonthLabels(HistoryDate first, int dayCount) {
    // The values are captured by copy, because the chart calls this after MonthLabels has
    // returned.
    return [first, dayCount](ChartWidget::Range shown, double pixelsPerUnit,
                             const QFontMetricsF& metrics) {
        std::vector<std::pair<double, QString>> labels;
        const long firstDay = DayNumber(first);
        // Only whole days inside both the shown part and the span get a label.
        const long low = std::max(0L, std::lround(std::ceil(shown.low)));
        const long high =
            std::min(static_cast<long>(dayCount) - 1, std::lround(std::floor(shown.high)));
        const double dayWide = metrics.horizontalAdvance(QStringLiteral("88.88.8888 MM"));
        for (const int step : {1, 2, 7, 14}) {
            // Takes the first step whose labels fit: at 15 pixels a day and labels 90 wide, steps
            // 1 and 2 give 15 and 30, and 7 gives 105, so every seventh day is labelled, counted
            // from the first one shown.
            if (step * pixelsPerUnit < dayWide) continue;
            for (long i = low; i <= high; i += step) {
                labels.emplace_back(static_cast<double>(i),
                                    DateText(DateOfDayNumber(firstDay + i)));
            }
            return labels;
        }
        const double monthWide = metrics.horizontalAdvance(QStringLiteral("88.8888 MM"));
        int every = 1;
        for (const int step : {1, 2, 3, 6, 12, 24, 60}) {
            every = step;
            // 30.4 is the mean length of a month in days. At 1 pixel a day and labels 70 wide, two
            // months give 60.8 and three give 91.2, so every third month is labelled. If none
            // fits, 60 remains.
            if (step * 30.4 * pixelsPerUnit >= monthWide) break;
        }
        for (long i = low; i <= high; ++i) {
            const HistoryDate date = DateOfDayNumber(firstDay + i);
            // Months are counted from year 0, not from the shown part, so labels keep their months
            // while the chart is scrolled: a step of 3 falls on January, April, July and October.
            if (date.day != 1 || (date.year * 12 + date.month - 1) % every != 0) continue;
            labels.emplace_back(
                static_cast<double>(i),
                QStringLiteral("%1.%2").arg(date.month, 2, 10, QLatin1Char('0')).arg(date.year));
        }
        return labels;
    };
}

}  // namespace

namespace {

// Up to two months the axis and the title go by days.
constexpr long kLongestDaySpan = 62;
// Records further apart than this many usual intervals, and than two hours,
// leave a gap in the lines.
constexpr double kGapIntervals = 3;
constexpr double kShortestGapDays = 2.0 / 24;

// Both end days count: a span of one day gives 1, not 0.
long DaysIn(const DateSpan& days) { return DayNumber(days.last) - DayNumber(days.first) + 1; }

bool ByDays(std::optional<DateSpan> days) { return days && DaysIn(*days) <= kLongestDaySpan; }

// A record's place on a time axis that counts days from the first of `days`.
double TimeOf(const HistoryRecord& r, const DateSpan& days) {
    // Noon on the third day of the span is 2.5.
    return static_cast<double>(DayNumber(DateOf(r)) - DayNumber(days.first)) +
           SecondOf(r) / static_cast<double>(kSecondsPerDay);
}

// Where consecutive records stop being joined: a few of their usual
// intervals, the median, which the gaps themselves do not move.
double GapOf(const std::vector<QPointF>& points) {
    // Needs points in order of time. Hourly records have a median step of 1/24 day, so lines break
    // after 3 hours; ten-minute records would give 30 minutes, which is raised to two hours.
    std::vector<double> steps;
    steps.reserve(points.size());
    for (std::size_t i = 1; i < points.size(); ++i) {
        steps.push_back(points[i].x() - points[i - 1].x());
    }
    // Fewer than two points have no step between them, and nothing to join.
    if (steps.empty()) return 0;
    const auto middle = steps.begin() + static_cast<std::ptrdiff_t>(steps.size() / 2);
    // Only the middle element is needed, so the steps are not sorted in full. For an even count it
    // is the upper of the two middle ones.
    std::nth_element(steps.begin(), middle, steps.end());
    return std::max(kShortestGapDays, *middle * kGapIntervals);
}

}  // namespace

void ShowHistoryDays(ChartWidget& chart, const std::vector<HistoryRecord>& records,
                     std::optional<DateSpan> span) {
    std::vector<ChartWidget::Bar> bars;
    std::vector<PeriodDay> days;
    int most = 0;
    if (span) {
        days = SummarizePeriod(records, span->first, span->last).days;
        bars.reserve(days.size());
        for (const PeriodDay& day : days) {
            bars.push_back({DateText(day.date), static_cast<double>(day.records)});
            most = std::max(most, day.records);
        }
    }
    chart.SetTitle(HistoryDaysTitle(span));
    chart.SetBars(std::move(bars), kDayColor);
    chart.SetXLabels(span ? MonthLabels(span->first, static_cast<int>(days.size()))
                          : ChartWidget::XLabels{});
    // At least 1, so that a span without records still has an axis with some height.
    chart.SetYRange({0, static_cast<double>(std::max(1, most))}, true);
    // `days` is moved away here, so this must come after the labels, which read its size. The bars
    // were made one for each day in the same order, so a bar's index finds its day.
    chart.SetTipText([days = std::move(days)](const ChartWidget::Hit& hit) {
        const PeriodDay& day = days[static_cast<std::size_t>(hit.index)];
        return DateText(day.date) + ": " +
               (day.records == 0
                    ? QStringLiteral("записей нет")
                    : QString::fromStdString(CountOf(day.records, "запись", "записи", "записей")));
    });
}

void ShowHistoryData(ChartWidget& chart, const std::vector<HistoryRecord>& records,
                     std::optional<DateSpan> span) {
    const int count = static_cast<int>(records.size());
    ChartWidget::Line data0{QStringLiteral("Data0"), kData0Color, {}};
    ChartWidget::Line data1{QStringLiteral("Data1"), kData1Color, {}};
    if (span) {
        data0.points.reserve(records.size());
        data1.points.reserve(records.size());
        for (const HistoryRecord& r : records) {
            const double at = TimeOf(r, *span);
            data0.points.emplace_back(at, r.data0);
            data1.points.emplace_back(at, r.data1);
        }
    }
    // Both lines share their times, so one gap serves both. It has to be taken before SetLines
    // empties the points.
    data0.joinWithin = data1.joinWithin = GapOf(data0.points);
    const long dayCount = span ? DaysIn(*span) : 1;
    chart.SetTitle(HistoryDataTitle(span));
    chart.SetLines({std::move(data0), std::move(data1)});
    // One day more than the span, so that the axis end, the midnight after the last day, can have
    // a label too.
    chart.SetXLabels(span ? MonthLabels(span->first, static_cast<int>(dayCount) + 1)
                          : ChartWidget::XLabels{});
    chart.SetXRange({0, static_cast<double>(dayCount)});
    chart.SetYRange({0, 255}, false);
    // The tip keeps its own copy of the records, as the caller's may be gone when the mouse rests
    // on a point. Counting from the end gives the numbers of a table that holds the same records.
    chart.SetTipText([records, count](const ChartWidget::Hit& hit) {
        const HistoryRecord& r = records[static_cast<std::size_t>(hit.index)];
        return QStringLiteral("№ %1, %2: Data0 %3, Data1 %4")
            .arg(count - hit.index)
            .arg(QString::fromStdString(HistoryTimeKey(r)), ByteText(r.data0), ByteText(r.data1));
    });
}

QString HistoryDaysTitle(std::optional<DateSpan> days) {
    return ByDays(days) ? QStringLiteral("Записи истории за день, по дням")
                        : QStringLiteral("Записи истории за день, по месяцам");
}

QString HistoryDataTitle(std::optional<DateSpan> days) {
    return ByDays(days) ? QStringLiteral("Data0 и Data1 записей истории по времени, по дням")
                        : QStringLiteral("Data0 и Data1 записей истории по времени, по месяцам");
}

QString HistoryChartPeriod(const std::vector<HistoryRecord>& records, std::optional<DateSpan> span,
                           bool dayChart, ChartWidget::Range shown) {
    const QString none = QStringLiteral("записей нет");
    if (!span) return none;
    if (dayChart) {
        // Day bars stand at whole numbers, so a shown part from 2.3 to 9.8 covers days 3 to 9 of
        // the span. Zoomed in between two of them, it covers none.
        const long first = std::max(0L, std::lround(std::ceil(shown.low)));
        const long last = std::min(DaysIn(*span) - 1, std::lround(std::floor(shown.high)));
        if (first > last) return none;
        const long base = DayNumber(span->first);
        return QStringLiteral("с %1 по %2")
            .arg(DateText(DateOfDayNumber(base + first)), DateText(DateOfDayNumber(base + last)));
    }
    const HistoryRecord* oldest = nullptr;
    const HistoryRecord* newest = nullptr;
    for (const HistoryRecord& r : records) {
        const double at = TimeOf(r, *span);
        // Records run oldest first, so the first one inside the shown part is the oldest and the
        // last one met is the newest.
        if (at < shown.low || at > shown.high) continue;
        if (oldest == nullptr) oldest = &r;
        newest = &r;
    }
    if (oldest == nullptr) return none;
    return QStringLiteral("с %1 по %2")
        .arg(QString::fromStdString(HistoryTimeKey(*oldest)),
             QString::fromStdString(HistoryTimeKey(*newest)));
}

std::string HistorySpreadsheetCsv(const std::vector<HistoryRecord>& rows,
                                  const HistoryPassport& passport) {
    // No name of ours holds ";" or a quote, but a passport's may.
    const auto cell = [](std::string text) {
        // Text with a separator or a quote is put in quotes and its own quotes are doubled: a;b"c
        // becomes "a;b""c".
        if (text.find_first_of(";\"") == std::string::npos) return text;
        std::string out = "\"";
        for (char c : text) out += c == '"' ? std::string("\"\"") : std::string(1, c);
        return out + '"';
    };
    // The three bytes at the start are the UTF-8 byte order mark, by which spreadsheet programs
    // recognise the encoding of the Cyrillic titles.
    std::string out = "\xEF\xBB\xBFВремя;" + cell(ChannelTitle(passport, 0)) + ";" +
                      cell(ChannelTitle(passport, 1)) + ";Data7\r\n";
    out.reserve(out.size() + rows.size() * 40);
    for (const HistoryRecord& r : rows) {
        char time[32];
        std::snprintf(time, sizeof time, "%02d.%02d.%04d %02d:%02d:%02d;", r.day, r.month, r.year,
                      r.hour, r.minute, r.second);
        out += time;
        // Without a passport the bytes are written in decimal, unlike the table's hexadecimal, so
        // that a spreadsheet reads them as numbers; Data7 is decimal in either case.
        if (passport.IsEmpty()) {
            out += std::to_string(r.data0) + ";" + std::to_string(r.data1);
        } else {
            out += ChannelValueText(passport, 0, r.data0) + ";" +
                   ChannelValueText(passport, 1, r.data1);
        }
        // Appended piece by piece: GCC 12 for MinGW takes ";" + ... for an
        // overlapping copy at -O3.
        out += ';';
        out += std::to_string(r.data7);
        out += "\r\n";
    }
    return out;
}
