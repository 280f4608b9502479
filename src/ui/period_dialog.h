#pragma once

#include <QDialog>
#include <functional>
#include <optional>

#include "archive/period_summary.h"
#include "ui_period_dialog.h"

// The period of the viewer's report: two dates, the first not after the
// last, offered with a suggestion.
class PeriodDialog : public QDialog, public Ui_PeriodDialog {
    Q_OBJECT

  public:
    explicit PeriodDialog(const DateSpan& suggested, QWidget* owner = nullptr);

    DateSpan Period() const;
    // OK is offered only for a period whose first day is not after its last.
    bool PeriodValid() const;

  private:
    void Check();
};

// How the viewer asks for the period: the dialog in the program, a script in
// tests. Nothing when the user cancelled.
using PeriodChooser = std::function<std::optional<DateSpan>(const DateSpan& suggested)>;

// Runs the dialog, modal over `owner`.
std::optional<DateSpan> ChoosePeriodInDialog(const DateSpan& suggested, QWidget* owner);

// The last whole calendar month up to `newest`: its own month when it is
// the month's last day, else the month before. The period a report is
// most often asked for.
DateSpan LastFullMonthBefore(const HistoryDate& newest);
// The period offered for records from records.first to records.last: the
// last whole month, or the month of the newest record when they all come
// after that month.
DateSpan SuggestedReportPeriod(const DateSpan& records);
