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

long long HistoryKey(int year, int month, int day, int second) {
    return ((static_cast<long long>(year) * 16 + month) * 32 + day) * kSecondsPerDay + second;
}

// ---------------------------------------------------------------- the table

void HistoryTableModel::SetPassport(const HistoryPassport& passport) {
    if (passport == passport_) return;
    beginResetModel();
    passport_ = passport;
    endResetModel();
}

void HistoryTableModel::SetRecords(std::vector<HistoryRecord> records) {
    beginResetModel();
    records_ = std::move(records);
    Order();
    endResetModel();
}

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
        std::stable_sort(order_.begin(), order_.end(),
                         [&](int a, int b) { return byte(a) < byte(b); });
    } else if (sortColumn_ == kTime) {
        // Oldest first, as the calendar runs.
        std::reverse(order_.begin(), order_.end());
    }
    if (sortOrder_ == Qt::DescendingOrder) std::reverse(order_.begin(), order_.end());
}

void HistoryTableModel::sort(int column, Qt::SortOrder order) {
    if (column < 0 || column >= kColumnCount) return;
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

const HistoryRecord& HistoryTableModel::RecordAt(int row) const {
    return records_[static_cast<std::size_t>(order_[static_cast<std::size_t>(row)])];
}

int HistoryTableModel::NumberAt(int row) const {
    return static_cast<int>(records_.size()) - order_[static_cast<std::size_t>(row)];
}

int HistoryTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(records_.size());
}

int HistoryTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumnCount;
}

QVariant HistoryTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= kColumnCount) return {};
    const HistoryRecord& r = RecordAt(index.row());
    const auto byte = [&]() -> std::uint8_t {
        return index.column() == kData0 ? r.data0 : index.column() == kData1 ? r.data1 : r.data7;
    };
    switch (role) {
        case Qt::DisplayRole:
            if (index.column() == kNumber) return NumberAt(index.row());
            if (index.column() == kTime) return QString::fromStdString(HistoryTimeKey(r));
            if (!passport_.IsEmpty() && index.column() != kData7) {
                return QString::fromStdString(
                    ChannelValueText(passport_, index.column() == kData0 ? 0 : 1, byte()));
            }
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
    Resolve();
    return understood;
}

void HistoryFilter::SetNewest(std::optional<HistoryDate> newest) {
    newest_ = newest;
    Resolve();
}

void HistoryFilter::Resolve() {
    reversed_ = false;
    byDates_ = false;
    if (!parsed_.Active() || !parsed_.Understood()) return;
    const TimeFilter::Bound& from = parsed_.From();
    const TimeFilter::Bound& to = parsed_.To();
    if (!from.hasDate && !to.hasDate) return;
    byDates_ = true;
    const HistoryDate newest = newest_.value_or(HistoryDate{9999, 12, 31});
    // A date without a year: the last such day up to the newest record.
    const auto yearOf = [&](const TimeFilter::Bound& bound) {
        if (bound.year != 0) return bound.year;
        const bool after = std::pair(bound.month, bound.day) > std::pair(newest.month, newest.day);
        return newest.year - (after ? 1 : 0);
    };
    HistoryDate first{from.open ? 0 : yearOf(from), from.month, from.day};
    HistoryDate last{to.open ? 0 : yearOf(to), to.month, to.day};
    // An end written without its year takes the other end's.
    if (!from.open && !to.open) {
        if (from.year != 0 && to.year == 0) last.year = from.year;
        if (from.year == 0 && to.year != 0) first.year = to.year;
    }
    if (parsed_.EndOnNextDay() && IsCalendarDate(last)) last = NextDay(last);
    first_ = from.open ? HistoryKey(0, 0, 0, 0)
                       : HistoryKey(first.year, first.month, first.day, from.first);
    last_ =
        to.open ? HistoryKey(10000, 0, 0, 0) : HistoryKey(last.year, last.month, last.day, to.last);
    if (from.open || to.open || first_ <= last_) return;
    // Over New Year, when one of the ends has no year of its own to keep.
    const bool shiftable = to.year == 0 || from.year == 0;
    if (shiftable && IsCalendarDate(first) && IsCalendarDate(last)) {
        HistoryDate later = last;
        ++later.year;
        if (IsCalendarDate(later) &&
            DayNumber(later) - DayNumber(first) <= kLongestNewYearSpanDays) {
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
    if (!parsed_.Understood() || reversed_) return false;
    const int second = SecondOf(r);
    if (!byDates_) {
        // Times of day, on every day.
        const TimeFilter::Bound& from = parsed_.From();
        const TimeFilter::Bound& to = parsed_.To();
        const int first = from.open ? 0 : from.first;
        const int last = to.open ? kSecondsPerDay - 1 : to.last;
        return first <= last ? first <= second && second <= last
                             : second >= first || second <= last;
    }
    const long long key = HistoryKey(r.year, r.month, r.day, second);
    return first_ <= key && key <= last_;
}

std::vector<HistoryRecord> HistoryFilter::Select(const std::vector<HistoryRecord>& all) const {
    if (!parsed_.Active()) return all;
    std::vector<HistoryRecord> shown;
    for (const HistoryRecord& r : all) {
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
    return [first, dayCount](ChartWidget::Range shown, double pixelsPerUnit,
                             const QFontMetricsF& metrics) {
        std::vector<std::pair<double, QString>> labels;
        const long firstDay = DayNumber(first);
        const long low = std::max(0L, std::lround(std::ceil(shown.low)));
        const long high =
            std::min(static_cast<long>(dayCount) - 1, std::lround(std::floor(shown.high)));
        const double dayWide = metrics.horizontalAdvance(QStringLiteral("88.88.8888 MM"));
        for (const int step : {1, 2, 7, 14}) {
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
            if (step * 30.4 * pixelsPerUnit >= monthWide) break;
        }
        for (long i = low; i <= high; ++i) {
            const HistoryDate date = DateOfDayNumber(firstDay + i);
            if (date.day != 1 || (date.year * 12 + date.month - 1) % every != 0) continue;
            labels.emplace_back(
                static_cast<double>(i),
                QStringLiteral("%1.%2").arg(date.month, 2, 10, QLatin1Char('0')).arg(date.year));
        }
        return labels;
    };
}

}  // namespace

void ShowHistoryDays(ChartWidget& chart, const std::vector<HistoryRecord>& records) {
    const std::optional<DateSpan> span = SpanOfRecords(records);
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
    chart.SetBars(std::move(bars), kDayColor);
    chart.SetXLabels(span ? MonthLabels(span->first, static_cast<int>(days.size()))
                          : ChartWidget::XLabels{});
    chart.SetYRange({0, static_cast<double>(std::max(1, most))}, true);
    chart.SetTipText([days = std::move(days)](const ChartWidget::Hit& hit) {
        const PeriodDay& day = days[static_cast<std::size_t>(hit.index)];
        return DateText(day.date) + ": " +
               (day.records == 0
                    ? QStringLiteral("записей нет")
                    : QString::fromStdString(CountOf(day.records, "запись", "записи", "записей")));
    });
}

void ShowHistoryData(ChartWidget& chart, const std::vector<HistoryRecord>& records) {
    const int count = static_cast<int>(records.size());
    ChartWidget::Line data0{QStringLiteral("Data0"), kData0Color, {}};
    ChartWidget::Line data1{QStringLiteral("Data1"), kData1Color, {}};
    data0.points.reserve(records.size());
    data1.points.reserve(records.size());
    for (int i = 0; i < count; ++i) {
        const HistoryRecord& r = records[static_cast<std::size_t>(i)];
        data0.points.emplace_back(count - i, r.data0);
        data1.points.emplace_back(count - i, r.data1);
    }
    chart.SetLines({std::move(data0), std::move(data1)});
    chart.SetXLabels({});
    chart.SetXRange({1, static_cast<double>(std::max(2, count))});
    chart.SetYRange({0, 255}, false);
    chart.SetTipText([records, count](const ChartWidget::Hit& hit) {
        const HistoryRecord& r = records[static_cast<std::size_t>(hit.index)];
        return QStringLiteral("№ %1, %2: Data0 %3, Data1 %4")
            .arg(count - hit.index)
            .arg(QString::fromStdString(HistoryTimeKey(r)), ByteText(r.data0), ByteText(r.data1));
    });
}

QString HistoryChartPeriod(const std::vector<HistoryRecord>& records, bool days,
                           ChartWidget::Range shown) {
    const QString none = QStringLiteral("записей нет");
    if (records.empty()) return none;
    const int count = static_cast<int>(records.size());
    if (days) {
        const std::optional<DateSpan> span = SpanOfRecords(records);
        if (!span) return none;
        const long total = DayNumber(span->last) - DayNumber(span->first) + 1;
        const long first = std::max(0L, std::lround(std::ceil(shown.low)));
        const long last = std::min(total - 1, std::lround(std::floor(shown.high)));
        if (first > last) return none;
        const long base = DayNumber(span->first);
        return QStringLiteral("с %1 по %2")
            .arg(DateText(DateOfDayNumber(base + first)), DateText(DateOfDayNumber(base + last)));
    }
    // Numbers count from the newest: number n is records[count - n].
    const int newest = std::max(1, static_cast<int>(std::ceil(shown.low)));
    const int oldest = std::min(count, static_cast<int>(std::floor(shown.high)));
    if (newest > oldest) return none;
    return QStringLiteral("с %1 по %2")
        .arg(QString::fromStdString(
                 HistoryTimeKey(records[static_cast<std::size_t>(count - oldest)])),
             QString::fromStdString(
                 HistoryTimeKey(records[static_cast<std::size_t>(count - newest)])));
}

std::string HistorySpreadsheetCsv(const std::vector<HistoryRecord>& rows,
                                  const HistoryPassport& passport) {
    // No name of ours holds ";" or a quote, but a passport's may.
    const auto cell = [](std::string text) {
        if (text.find_first_of(";\"") == std::string::npos) return text;
        std::string out = "\"";
        for (char c : text) out += c == '"' ? std::string("\"\"") : std::string(1, c);
        return out + '"';
    };
    std::string out = "\xEF\xBB\xBFВремя;" + cell(ChannelTitle(passport, 0)) + ";" +
                      cell(ChannelTitle(passport, 1)) + ";Data7\r\n";
    out.reserve(out.size() + rows.size() * 40);
    for (const HistoryRecord& r : rows) {
        char time[32];
        std::snprintf(time, sizeof time, "%02d.%02d.%04d %02d:%02d:%02d;", r.day, r.month, r.year,
                      r.hour, r.minute, r.second);
        out += time;
        if (passport.IsEmpty()) {
            out += std::to_string(r.data0) + ";" + std::to_string(r.data1);
        } else {
            out += ChannelValueText(passport, 0, r.data0) + ";" +
                   ChannelValueText(passport, 1, r.data1);
        }
        out += ";" + std::to_string(r.data7) + "\r\n";
    }
    return out;
}
