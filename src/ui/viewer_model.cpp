/*
 * Serves the archive rows to a table view and decides which of them pass a typed time filter.
 * Parse turns the text into two bounds, SetRows takes the archive's span from the rows, and
 * Accepts sets each row's moment against the bounds. Dates carry no usable year, so bounds and
 * rows are compared as distances from the oldest record. The span is stored in the filter, so
 * RowsChanged has to follow a change of the model's rows, or dates are measured from the old span.
 */
#include "ui/viewer_model.h"

#include <QBrush>
#include <QColor>
#include <QFont>

namespace {

// Bytes in hex as the dump shows them, states in Russian words.
constexpr Notation kViewerNotation{ByteNotation::Hex, StateNotation::Words};

QString StateTip(SlotState state) {
    switch (state) {
        case SlotState::Valid:
            return QStringLiteral("Запись с верным временем");
        case SlotState::Invalid:
            return QStringLiteral(
                "Время записи неверно: час больше 23, минута или секунда больше 59, день или "
                "месяц 0");
        case SlotState::Marker:
            return QStringLiteral(
                "Маркер конца: первый байт FF в одном из четырех слотов после самой новой записи");
        case SlotState::Empty:
            break;
    }
    return QStringLiteral("В слот еще ничего не записано");
}

}  // namespace

void ArchiveTableModel::SetRows(std::vector<WalkRow> rows) {
    // Qt requires the rows to change between these two calls, so that views and proxies drop the
    // indexes they hold into the old ones.
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

int ArchiveTableModel::rowCount(const QModelIndex& parent) const {
    // A valid parent is a cell, and cells of a table have no children.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int ArchiveTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumnCount;
}

QVariant ArchiveTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= kColumnCount) return {};
    const WalkRow& row = rows_[static_cast<std::size_t>(index.row())];
    const RecordColumn& column = ColumnAt(kColumns, index.column());
    switch (role) {
        case Qt::DisplayRole:
            // Numbers are shown as they sort.
            if (column.kind == CellKind::Number) return column.value(row);
            return QString::fromStdString(CellText(column, row, kViewerNotation));
        case kSortRole:
            return SortKey(column, row);
        case Qt::ToolTipRole:
            // The cell shows the byte in hex, the tip in decimal: 1A has the tip 26.
            if (column.kind == CellKind::Byte) return QString::number(column.value(row));
            if (column.kind == CellKind::State) return StateTip(row.state);
            return {};
        case Qt::TextAlignmentRole:
            if (IsText(column.kind)) return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        case Qt::ForegroundRole:
            // Only records stand out; what is not one is set apart in grey.
            if (row.state == SlotState::Valid) return {};
            return QBrush(row.state == SlotState::Empty ? QColor(160, 160, 160)
                                                        : QColor(110, 110, 110));
        case Qt::FontRole:
            // An empty value leaves the view's own font in use.
            if (row.state == SlotState::Valid) return {};
            {
                QFont font;
                font.setItalic(true);
                return font;
            }
        default:
            return {};
    }
}

QVariant ArchiveTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= kColumnCount) return {};
    const RecordColumn& column = ColumnAt(kColumns, section);
    if (role == Qt::DisplayRole) return QString::fromUtf8(column.header);
    if (role == Qt::ToolTipRole && column.headerTip != nullptr) {
        return QString::fromUtf8(column.headerTip);
    }
    return {};
}

namespace {

constexpr int kSecondsPerDay = 86400;
// Calendar places of the moments of a year without a year: 12 months of 31
// days, enough room for any date the device may write.
constexpr long long kYearPlaces = 12LL * 31 * kSecondsPerDay;

// Counts from zero, so valid dates give 0 to kYearPlaces - 1. 12.06 08:00:00 is (5 * 31 + 11) *
// 86400 + 28800 = 14371200. Months shorter than 31 days leave unused places, so keys give order,
// not true elapsed time.
long long CalendarKey(int month, int day, int second) {
    return ((month - 1) * 31LL + (day - 1)) * kSecondsPerDay + second;
}

// Takes one or two characters, so "7" and "07" are the same; `value` is written only on success.
bool Number(const QString& text, int min, int max, int* value) {
    if (text.isEmpty() || text.size() > 2) return false;
    bool ok = false;
    const int number = text.toInt(&ok);
    if (!ok || number < min || number > max) return false;
    *value = number;
    return true;
}

// "DD.MM", "DD.MM." or "DD.MM.YYYY" into the bound.
bool ParseDate(const QString& word, TimeFilter::Bound* bound) {
    QStringList parts = word.split(QLatin1Char('.'));
    if (parts.size() == 3 && parts[2].isEmpty()) parts.removeLast();
    bound->year = 0;
    if (parts.size() == 3) {
        bool ok = false;
        const int year = parts[2].toInt(&ok);
        if (parts[2].size() != 4 || !ok || year < 1) return false;
        bound->year = year;
        parts.removeLast();
    }
    if (parts.size() != 2) return false;
    // The day is checked against 31 whatever the month, so "31.02" is understood and has a place
    // of its own. A bad month leaves the day already written, so a bound that failed to parse must
    // not be used.
    return Number(parts[0], 1, 31, &bound->day) && Number(parts[1], 1, 12, &bound->month);
}

// The day after day.month in a year that may be a leap year.
void NextDayOf(int* month, int* day) {
    // Adding one day's places would put the day after 30.06 on the unused 31.06, hence the real
    // month lengths. 31.12 goes on to 01.01.
    static constexpr int kLongestMonth[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (++*day <= kLongestMonth[*month - 1]) return;
    *day = 1;
    *month = *month % 12 + 1;
}

// "HH:", "HH:MM" or "HH:MM:SS" into the first and last second they stand for.
bool ParseTime(const QString& word, TimeFilter::Bound* bound) {
    QStringList parts = word.split(QLatin1Char(':'));
    if (parts.size() >= 2 && parts.last().isEmpty()) parts.removeLast();
    // The colon is required, so a bare "08" is refused while "08:" is an hour.
    if (parts.isEmpty() || parts.size() > 3 || !word.contains(QLatin1Char(':'))) return false;
    int hour = 0;
    int minute = 0;
    int second = 0;
    if (!Number(parts[0], 0, 23, &hour)) return false;
    if (parts.size() > 1 && !Number(parts[1], 0, 59, &minute)) return false;
    if (parts.size() > 2 && !Number(parts[2], 0, 59, &second)) return false;
    bound->first = hour * 3600 + minute * 60 + second;
    // The fewer parts, the wider the stretch: "08:" covers seconds 28800 to 32399, "08:30" covers
    // 30600 to 30659, and "08:30:15" just one.
    const int width = parts.size() == 1 ? 3600 : parts.size() == 2 ? 60 : 1;
    bound->last = bound->first + width - 1;
    return true;
}

bool ParseBound(const QString& text, TimeFilter::Bound* bound) {
    *bound = {};
    const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // No words leave the bound open, which is how the missing end of "10.06–" gets through.
    if (words.isEmpty()) return true;
    if (words.size() > 2) return false;
    bound->open = false;
    for (const QString& word : words) {
        // Date and time may come in either order, but a second date or a second time fails both
        // tests and the whole text is refused.
        if (!bound->hasDate && ParseDate(word, bound)) {
            bound->hasDate = true;
        } else if (!bound->hasTime && ParseTime(word, bound)) {
            bound->hasTime = true;
        } else {
            return false;
        }
    }
    if (!bound->hasTime) {
        bound->first = 0;
        bound->last = kSecondsPerDay - 1;
    }
    return true;
}

// Looks at the bytes and not at the row's state, because end markers keep usable times. The ranges
// also keep CalendarKey within one year of places, which Place depends on.
bool HasValidTime(const ArchiveRecord& r) {
    return r.Hour <= 23 && r.Minute <= 59 && r.Second <= 59 && r.Day >= 1 && r.Day <= 31 &&
           r.Month >= 1 && r.Month <= 12;
}

int SecondOfDay(const ArchiveRecord& r) { return r.Hour * 3600 + r.Minute * 60 + r.Second; }

}  // namespace

bool TimeFilter::Parse(const QString& typed) {
    QString text = typed.simplified();
    // Every accepted separator becomes a plain hyphen, so the split below has one character to
    // look for.
    text.replace(QChar(0x2013), QLatin1Char('-')).replace(QChar(0x2014), QLatin1Char('-'));
    text.replace(QStringLiteral(".."), QStringLiteral("-"));
    active_ = !text.isEmpty();
    understood_ = true;
    endTookDate_ = false;
    // The bounds of the previous text stay on this path; Accepts and Reversed test `active_`
    // before they use them.
    if (!active_) return true;
    const qsizetype dash = text.indexOf(QLatin1Char('-'));
    if (dash < 0) {
        // One moment: from its first second to its last.
        understood_ = ParseBound(text, &from_) && !from_.open;
        to_ = from_;
    } else {
        // A second hyphen is refused, so "2026-06-12" is not understood, and neither is a hyphen
        // with nothing on either side.
        understood_ = !text.mid(dash + 1).contains(QLatin1Char('-')) &&
                      ParseBound(text.left(dash), &from_) && ParseBound(text.mid(dash + 1), &to_) &&
                      !(from_.open && to_.open);
    }
    if (!understood_) return false;
    // An end with a time only is on the other end's day.
    if (!from_.open && !from_.hasDate && to_.hasDate) {
        from_.hasDate = true;
        from_.year = to_.year;
        from_.month = to_.month;
        from_.day = to_.day;
    }
    // "12.06 18:00–08:00" gives the end 12.06 and sets the flag that lets EndOnNextDay move it to
    // 13.06. A start that borrowed the end's date sets no flag, so "18:00–12.06 08:00" stays on
    // one day and is reversed.
    if (!to_.open && !to_.hasDate && from_.hasDate) {
        to_.hasDate = true;
        to_.year = from_.year;
        to_.month = from_.month;
        to_.day = from_.day;
        endTookDate_ = true;
    }
    return true;
}

long long TimeFilter::FirstPlace() const {
    // Place never returns less than -1, so an open start shuts out no row.
    return from_.open ? -1 : Place(from_.month, from_.day, from_.first);
}

long long TimeFilter::LastPlace() const {
    // Place never exceeds this value, so an open end shuts out no row.
    if (to_.open) return kYearPlaces;
    int month = to_.month;
    int day = to_.day;
    if (EndOnNextDay()) NextDayOf(&month, &day);
    return Place(month, day, to_.last);
}

bool TimeFilter::Reversed() const {
    // Testing the start's date is enough: when both ends are given, Parse leaves either both with
    // a date or neither. Without a span there is no scale to compare them on.
    if (!active_ || !understood_ || from_.open || to_.open || !from_.hasDate || !hasSpan_) {
        return false;
    }
    return FirstPlace() > LastPlace();
}

void TimeFilter::SetRows(const std::vector<WalkRow>& rows) {
    hasSpan_ = false;
    // Newest first: the first record with a time is the newest, the last
    // the oldest. End markers keep the times of the records they replaced,
    // the oldest of all, and the filter shows them by those times.
    for (const WalkRow& row : rows) {
        if (row.state == SlotState::Empty || !HasValidTime(row.record)) continue;
        const ArchiveRecord& r = row.record;
        const long long key = CalendarKey(r.Month, r.Day, SecondOfDay(r));
        // Set once, at the first usable row, while `oldest_` is overwritten up to the last one.
        if (!hasSpan_) newest_ = key;
        oldest_ = key;
        hasSpan_ = true;
    }
}

// Wraps around the turn of the year; the added year keeps the remainder from going negative. With
// the oldest record at midnight on 01.12 and the newest at midnight on 15.02, 10.12 lies 9 days
// in, 20.01 lies 19 - 341 + 372 = 50, and the span ends at 76.
long long TimeFilter::Place(int month, int day, int second) const {
    const long long place = (CalendarKey(month, day, second) - oldest_ + kYearPlaces) % kYearPlaces;
    const long long end = (newest_ - oldest_ + kYearPlaces) % kYearPlaces;
    // In that span 01.03 is at 93, 17 days past the end and 279 short of the next start, so it
    // counts as after. 20.11 is at 360, only 12 short, so it counts as before.
    if (place <= end) return place;
    // Between the newest record and the oldest, a year later: it lies
    // after the newest or before the oldest, whichever is nearer.
    return place - end <= kYearPlaces - place ? end + 1 : -1;
}

bool TimeFilter::Accepts(const WalkRow& row) const {
    if (!active_) return true;
    // Once a filter is active, rows without a valid time are hidden, even with both dates left
    // out.
    if (!understood_ || !HasValidTime(row.record)) return false;
    const ArchiveRecord& r = row.record;
    const int second = SecondOfDay(r);
    if (!from_.hasDate && !to_.hasDate) {
        // Times of day, on every day.
        const int first = from_.open ? 0 : from_.first;
        const int last = to_.open ? kSecondsPerDay - 1 : to_.last;
        // A first second above the last means the stretch runs over midnight. "22:00–06:00" is
        // 79200 and 21659: 23:30 (84600) passes the first test, 12:00 (43200) passes neither.
        return first <= last ? first <= second && second <= last
                             : second >= first || second <= last;
    }
    if (!hasSpan_) return false;
    const long long place = Place(r.Month, r.Day, second);
    // Both ends are inclusive. Ends that both fall on the same side of the archive get the same
    // outside place, which no moment within the span has; a reversed span lets nothing through.
    return FirstPlace() <= place && place <= LastPlace();
}

bool TimeFilterProxy::SetFilterText(const QString& text) {
    const bool understood = filter_.Parse(text);
    // Runs for a text that was not understood too, since the rows shown until now must then
    // disappear.
    invalidateRowsFilter();
    return understood;
}

void TimeFilterProxy::RowsChanged() {
    if (auto* model = qobject_cast<ArchiveTableModel*>(sourceModel())) {
        filter_.SetRows(model->Rows());
    }
    invalidateRowsFilter();
}

// Reads the model's rows directly, so a source row must be the index into Rows(). With another
// kind of source model, or a row out of range, nothing is filtered out.
bool TimeFilterProxy::filterAcceptsRow(int sourceRow, const QModelIndex&) const {
    const auto* model = qobject_cast<const ArchiveTableModel*>(sourceModel());
    if (model == nullptr || sourceRow < 0 || sourceRow >= static_cast<int>(model->Rows().size())) {
        return true;
    }
    return filter_.Accepts(model->Rows()[static_cast<std::size_t>(sourceRow)]);
}
