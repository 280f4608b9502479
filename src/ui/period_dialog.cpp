#include "ui/period_dialog.h"

#include <QCalendarWidget>
#include <QLocale>
#include <QPushButton>
#include <algorithm>

#include "archive/history_text.h"
#include "ui/qt_services.h"

namespace {

QDate ToQDate(const HistoryDate& date) { return QDate(date.year, date.month, date.day); }

HistoryDate FromQDate(const QDate& date) { return {date.year(), date.month(), date.day()}; }

}  // namespace

PeriodDialog::PeriodDialog(const DateSpan& suggested, QWidget* owner) : QDialog(owner) {
    setupUi(this);
    // The calendars name months and days in Russian, the week from Monday,
    // whatever the system's language: the rest of the program is Russian.
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    for (QDateEdit* edit : {FromDate, ToDate}) {
        edit->setLocale(russian);
        edit->calendarWidget()->setLocale(russian);
        edit->calendarWidget()->setFirstDayOfWeek(Qt::Monday);
    }
    // Its two dates alone make it narrower than its caption.
    setMinimumWidth(std::max(minimumWidth(), CaptionWidth(windowTitle())));
    FromDate->setDate(ToQDate(suggested.first));
    ToDate->setDate(ToQDate(suggested.last));
    connect(FromDate, &QDateEdit::dateChanged, this, [this] { Check(); });
    connect(ToDate, &QDateEdit::dateChanged, this, [this] { Check(); });
    connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    Check();
}

DateSpan PeriodDialog::Period() const {
    return {FromQDate(FromDate->date()), FromQDate(ToDate->date())};
}

bool PeriodDialog::PeriodValid() const { return FromDate->date() <= ToDate->date(); }

void PeriodDialog::Check() {
    const bool valid = PeriodValid();
    Buttons->button(QDialogButtonBox::Ok)->setEnabled(valid);
    Problem->setText(valid ? QString() : QStringLiteral("Первый день позже последнего"));
}

std::optional<DateSpan> ChoosePeriodInDialog(const DateSpan& suggested, QWidget* owner) {
    PeriodDialog dialog(suggested, owner);
    if (dialog.exec() != QDialog::Accepted || !dialog.PeriodValid()) return std::nullopt;
    return dialog.Period();
}

DateSpan LastFullMonthBefore(const HistoryDate& newest) {
    // A month whose last day has records counts as whole.
    if (newest.month >= 1 && newest.month <= 12 &&
        newest.day >= DaysInMonth(newest.year, newest.month)) {
        return {{newest.year, newest.month, 1},
                {newest.year, newest.month, DaysInMonth(newest.year, newest.month)}};
    }
    int year = newest.year;
    int month = newest.month - 1;
    if (month < 1) {
        month = 12;
        --year;
    }
    return {{year, month, 1}, {year, month, DaysInMonth(year, month)}};
}

DateSpan SuggestedReportPeriod(const DateSpan& records) {
    const DateSpan month = LastFullMonthBefore(records.last);
    if (!(month.last < records.first)) return month;
    // The records begin after the last whole month: their own month, so that
    // the report offered first is not an empty one.
    const HistoryDate& newest = records.last;
    return {{newest.year, newest.month, 1},
            {newest.year, newest.month, DaysInMonth(newest.year, newest.month)}};
}
