#pragma once

#include <QAbstractTableModel>
#include <QSortFilterProxyModel>
#include <vector>

#include "archive/archive_walk.h"
#include "archive/record_columns.h"

// The archive walk as a table: one row per ring slot, newest first, in the
// viewer's set of the record's columns.
class ArchiveTableModel : public QAbstractTableModel {
    Q_OBJECT

  public:
    static constexpr ColumnSet kColumns = ColumnSet::Viewer;
    // The columns the window and its tests point at.
    static constexpr int kNumber = ColumnIndex(kColumns, RecordColumnKey::Position);
    static constexpr int kSlot = ColumnIndex(kColumns, RecordColumnKey::Slot);
    static constexpr int kTime = ColumnIndex(kColumns, RecordColumnKey::Time);
    static constexpr int kData0 = ColumnIndex(kColumns, RecordColumnKey::Data0);
    static constexpr int kData1 = ColumnIndex(kColumns, RecordColumnKey::Data1);
    static constexpr int kData7 = ColumnIndex(kColumns, RecordColumnKey::Data7);
    static constexpr int kState = ColumnIndex(kColumns, RecordColumnKey::State);
    static constexpr int kColumnCount = ColumnCount(kColumns);
    // The value a column sorts by: numbers as numbers, and the time column
    // in ring order, oldest first, since no year is stored to sort dates by.
    static constexpr int kSortRole = Qt::UserRole;

    explicit ArchiveTableModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}

    void SetRows(std::vector<WalkRow> rows);
    const std::vector<WalkRow>& Rows() const { return rows_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

  private:
    std::vector<WalkRow> rows_;
};

// The viewer's time filter: a span from one date and time to another, as
// typed, e.g. "12.06", "10.06–12.06", "12.06 08:00 – 12.06 18:00", "10.06–"
// or "–12.06 12:00"; either end may be left out. A date is DD.MM, a time
// HH:MM:SS, HH:MM or HH: and stands for all of its second, minute or hour.
// A lone date is that whole day; times without any date are times of day,
// on every day ("22:00–06:00" spans midnight); an end with a time but no
// date takes the other end's date. No year is stored, so dates are placed
// in the archive's own span, from its oldest valid record to its newest in
// ring order; that span may run over the turn of a year. A date may carry
// its year (DD.MM.YYYY), which the ring cannot use and leaves aside. An end
// with a time only that lies before the start is on the next day
// ("12.06 18:00–08:00" is a night shift); dates whose end lies before their
// start are a reversed span, which shows nothing and says so.
class TimeFilter {
  public:
    // False, and no row passes, when the text is not understood. An empty
    // text lets every row through.
    bool Parse(const QString& text);
    bool Understood() const { return understood_; }
    bool Active() const { return active_; }
    // The archive's span, from the records the filter will see.
    void SetRows(const std::vector<WalkRow>& rows);
    bool Accepts(const WalkRow& row) const;
    // Both ends have dates and the end lies before the start.
    bool Reversed() const;

    struct Bound {
        bool open = true;
        bool hasDate = false;
        int year = 0;  // 0 when the date was written without one
        int month = 0;
        int day = 0;
        bool hasTime = false;
        int first = 0;  // the first and last second of the day the end stands for
        int last = 0;
    };
    const Bound& From() const { return from_; }
    const Bound& To() const { return to_; }
    // The end had a time only and took the start's date; before the start,
    // it is on the day after.
    bool EndTookStartDate() const { return endTookDate_; }
    bool EndOnNextDay() const { return endTookDate_ && to_.last < from_.first; }

  private:
    // A moment's distance from the oldest record, or -1 before it and past
    // the newest + 1 after it, for a moment outside the archive's span.
    long long Place(int month, int day, int second) const;
    // The places of the two ends; the end after the start's day for a
    // night shift.
    long long FirstPlace() const;
    long long LastPlace() const;

    bool understood_ = true;
    bool active_ = false;
    bool endTookDate_ = false;
    Bound from_;
    Bound to_;
    bool hasSpan_ = false;
    long long oldest_ = 0;
    long long newest_ = 0;
};

// The table's rows that pass a TimeFilter.
class TimeFilterProxy : public QSortFilterProxyModel {
    Q_OBJECT

  public:
    explicit TimeFilterProxy(QObject* parent = nullptr) : QSortFilterProxyModel(parent) {}
    // False when the text is not understood; no row is shown then.
    bool SetFilterText(const QString& text);
    // The span of the rows now in the source model.
    void RowsChanged();
    const TimeFilter& Filter() const { return filter_; }

  protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

  private:
    TimeFilter filter_;
};
