#include "ui/obrnastr.h"

#include <QKeyEvent>
#include <QLineEdit>

#include "exchange/exchange_defaults.h"
#include "ui/form1.h"
#include "ui/form_style.h"
#include "ui/guard.h"
#include "ui/modal_result.h"
#include "ui/resources.h"

TFormNastr* FormNastr = nullptr;

std::int32_t SavedRepeats1Index = 1;
std::int32_t SavedRepeats2Index = 1;
std::int32_t SavedTxDelay = kExchangeDefaults.txDelayMs;
std::int32_t SavedRxDelay = kExchangeDefaults.rxDelayMs;

namespace {

// An up-down keeps its position in 16 bits.
int ToPosition(std::int32_t value) { return static_cast<std::int16_t>(value); }

QLineEdit* EditOf(QSpinBox* upDown, const char* name) {
    auto* edit = upDown->findChild<QLineEdit*>();
    edit->setObjectName(name);
    // The number changes only by the arrows and the up and down keys.
    edit->setReadOnly(true);
    return edit;
}

}  // namespace

TFormNastr::TFormNastr(UiServices& services) : QDialog(nullptr), services_(services) {
    InitUiResources();
    setupUi(this);
    PinFontsToPixels(this);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);

    Edit1 = EditOf(UpDown1, "Edit1");
    Edit2 = EditOf(UpDown2, "Edit2");
    UpDown1->installEventFilter(this);

    connect(OK, &QPushButton::clicked, this, [this] {
        modalResult_ = kModalOk;
        Guarded(services_.messages, [this] { OKClick(OK); });
        done(modalResult_);
    });

    Guarded(services_.messages, [this] { FormCreate(this); });
}

bool TFormNastr::eventFilter(QObject* watched, QEvent* event) {
    // Only single steps move the delay: no page keys, no mouse wheel.
    if (watched == UpDown1) {
        if (event->type() == QEvent::Wheel) return true;
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_PageUp || key == Qt::Key_PageDown) return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TFormNastr::FormCreate(QObject*) {
    SavedRepeats1Index = 1;
    SavedRepeats2Index = 1;
    SavedTxDelay = Form1->ComPortClass.GetTxDelay();
    SavedRxDelay = Form1->ComPortClass.GetRxDelay();
    RestoreSaved();
}

void TFormNastr::RestoreSaved() {
    CBoxPovt1->setCurrentIndex(SavedRepeats1Index);
    CBoxPovt2->setCurrentIndex(SavedRepeats2Index);
    UpDown1->setValue(ToPosition(SavedTxDelay));
    UpDown2->setValue(ToPosition(SavedRxDelay));
}

void TFormNastr::OKClick(QObject*) {
    SavedRepeats1Index = CBoxPovt1->currentIndex();
    SavedRepeats2Index = CBoxPovt2->currentIndex();
    SavedTxDelay = UpDown1->value();
    SavedRxDelay = UpDown2->value();
}

ExchangeSettings TFormNastr::Settings() const {
    // Each as the text its control shows, a decimal number; the hidden
    // controls included, which the user cannot change.
    return {CBoxPovt1->currentText().toInt(), CBoxPovt2->currentText().toInt(),
            Edit1->text().toInt(), Edit2->text().toInt()};
}

void TFormNastr::FormClose(int modalResult) {
    // Closed by its close box: show again what the last OK left.
    if (modalResult == kModalClosed) RestoreSaved();
}

void TFormNastr::done(int result) {
    Guarded(services_.messages, [this, result] { FormClose(result); });
    QDialog::done(result);
}

void TFormNastr::reject() { done(kModalClosed); }
