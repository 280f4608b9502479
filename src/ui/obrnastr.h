#pragma once

#include <QDialog>
#include <cstdint>

#include "ui/dialog_settings.h"
#include "ui/services.h"
#include "ui_obrnastr.h"

class QLineEdit;

// The last confirmed exchange settings, kept for the whole run outside the
// dialog's controls.
extern std::int32_t SavedRepeats1Index;
extern std::int32_t SavedRepeats2Index;
extern std::int32_t SavedTxDelay;
extern std::int32_t SavedRxDelay;

// The exchange settings dialog: the pause before each request, and the
// repeat budgets and second delay that the user cannot change. Whoever
// shows it reads the values with Settings() and hands them over.
class TFormNastr : public QDialog, public Ui_TFormNastr {
    Q_OBJECT

  public:
    explicit TFormNastr(UiServices& services);

    // The values as the controls hold them; after result 1, the confirmed ones.
    ExchangeSettings Settings() const;

    // The read-only edits that UpDown1 and UpDown2 write their positions into.
    QLineEdit* Edit1 = nullptr;
    QLineEdit* Edit2 = nullptr;

    void done(int result) override;
    void reject() override;

    bool eventFilter(QObject* watched, QEvent* event) override;

  public slots:
    void OKClick(QObject* Sender);

  private:
    void FormCreate(QObject* Sender);
    void FormClose(int modalResult);
    void RestoreSaved();

    UiServices& services_;
    int modalResult_ = 0;
};

extern TFormNastr* FormNastr;
