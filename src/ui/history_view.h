#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <optional>
#include <string>
#include <vector>

#include "archive/history_passport.h"
#include "archive/history_record.h"
#include "archive/period_summary.h"
#include "ui/chart_widget.h"
#include "ui/viewer_model.h"

// The viewer's side of the device history: the records kept beside the
// archive file, with their years, as a table, a filter and two charts.

// The history's records that a filter lets through, newest first: one row a
// record, numbered from the newest. A model rather than widget rows, since a
// history holds years of records.
class HistoryTableModel : public QAbstractTableModel {
    Q_OBJECT

  public:
    static constexpr int kNumber = 0;
    static constexpr int kTime = 1;
    static constexpr int kData0 = 2;
    static constexpr int kData1 = 3;
    static constexpr int kData7 = 4;
    static constexpr int kColumnCount = 5;

    explicit HistoryTableModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}

    // The passport's names head Data0 and Data1, its forms write them; an
    // empty one leaves the bytes in hexadecimal.
    void SetPassport(const HistoryPassport& passport);
    // `records` ascending by time, as the history gives them.
    void SetRecords(std::vector<HistoryRecord> records);
    // Ascending by time.
    const std::vector<HistoryRecord>& Records() const { return records_; }
    // The records in the table's order.
    std::vector<HistoryRecord> RowsInOrder() const;
    // The record a row shows, and its number (1 = the newest).
    const HistoryRecord& RecordAt(int row) const;
    int NumberAt(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

  private:
    void Order();

    std::vector<HistoryRecord> records_;
    HistoryPassport passport_;
    // Row -> index into records_.
    std::vector<int> order_;
    int sortColumn_ = kNumber;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
};

// The viewer's filter over the history: the forms of the file's filter, and
// dates with years ("01.03.2026–31.03.2026"). A date without a year is the
// last such day up to the newest record; an end without a year that would
// lie before the start is read across New Year ("20.12–10.01") when that
// makes a span shorter than half a year, and is a reversed span otherwise.
class HistoryFilter {
  public:
    bool Parse(const QString& text);
    // The newest record's date, which dates without years count back from.
    void SetNewest(std::optional<HistoryDate> newest);
    bool Understood() const { return parsed_.Understood(); }
    bool Active() const { return parsed_.Active(); }
    bool Reversed() const { return reversed_; }
    bool Accepts(const HistoryRecord& record) const;
    // The days a chart of the records the filter let through (`shown`,
    // ascending) runs over: from the filter's first day to its last where
    // it names them, else from the first to the last day of `shown`; none
    // when neither gives a day.
    std::optional<DateSpan> DaySpan(const std::vector<HistoryRecord>& shown) const;
    // The records of `all` (ascending) that pass, ascending.
    std::vector<HistoryRecord> Select(const std::vector<HistoryRecord>& all) const;

  private:
    void Resolve();

    TimeFilter parsed_;
    std::optional<HistoryDate> newest_;
    bool reversed_ = false;
    bool byDates_ = false;
    long long first_ = 0;
    long long last_ = 0;
};

// A moment of the history as one number that orders as the calendar does.
long long HistoryKey(int year, int month, int day, int second);

// The records per calendar day over `days`, days without any as empty
// places, the axis in months and years, or in days for a short span; and
// Data0 and Data1 against the time over the same days, a line broken where
// records are missing. `records` ascending, within `days`.
void ShowHistoryDays(ChartWidget& chart, const std::vector<HistoryRecord>& records,
                     std::optional<DateSpan> days);
void ShowHistoryData(ChartWidget& chart, const std::vector<HistoryRecord>& records,
                     std::optional<DateSpan> days);
// The titles of the two charts over `days`: "по дням" up to two months,
// "по месяцам" beyond.
QString HistoryDaysTitle(std::optional<DateSpan> days);
QString HistoryDataTitle(std::optional<DateSpan> days);
// The time a history chart over `days` shows, for its saved picture.
QString HistoryChartPeriod(const std::vector<HistoryRecord>& records, std::optional<DateSpan> days,
                           bool dayChart, ChartWidget::Range shown);

// The records as the spreadsheet export has the file's rows: UTF-8 with a
// byte order mark, ";" between cells, decimal bytes, Russian headers, CR LF.
// With a passport, Data0 and Data1 are headed by the channels' names and
// units and written as it says.
std::string HistorySpreadsheetCsv(const std::vector<HistoryRecord>& rows,
                                  const HistoryPassport& passport = {});
