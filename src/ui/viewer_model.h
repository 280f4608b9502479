#pragma once

#include <QAbstractTableModel>
#include <vector>

#include "archive/archive_walk.h"

// The archive walk as a table: one row per ring slot, newest first.
class ArchiveTableModel : public QAbstractTableModel {
    Q_OBJECT

  public:
    enum Column { kNumber, kSlot, kTime, kData0, kData1, kData7, kState, kColumnCount };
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

// The state of a slot as the viewer names it.
QString StateText(SlotState state);
