#include "ui/obrport.h"

#include <QAbstractItemView>
#include <QLineEdit>
#include <QShowEvent>
#include <algorithm>

#include "exchange/comportclass.h"
#include "platform/baud_rates.h"
#include "ui/form1.h"
#include "ui/form_style.h"
#include "ui/guard.h"
#include "ui/obrnastr.h"
#include "ui/resources.h"

TFormPort* FormPort = nullptr;

std::int32_t SavedSpeedIndex = 0;
std::int32_t SavedParityIndex = 0;
std::int32_t SavedStopBitsIndex = 1;
bool PortWasOpen = false;

namespace {

// Room for the list's scroll bar and the frame of its popup.
constexpr int kPopupMargin = 32;

// The texts the exchange reads for each item of the parity and stop bits lists.
void SetItemTexts(QComboBox* list, std::initializer_list<const char*> texts) {
    int index = 0;
    for (const char* text : texts) list->setItemData(index++, QString::fromLatin1(text));
}

}  // namespace

TFormPort::TFormPort(UiServices& services) : QDialog(nullptr), services_(services) {
    InitUiResources();
    setupUi(this);
    PinFontsToPixels(this);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);

    for (int rate : kOfferedBaudRates) Skor->addItem(QString::number(rate));
    SetItemTexts(Parit, {"N", "O", "E"});
    SetItemTexts(StBit, {"1", "2"});

    connect(OK, &QPushButton::clicked, this, [this] {
        modalResult_ = kModalOk;
        Guarded(services_.messages, [this] { OKClick(OK); });
        done(modalResult_);
    });
    connect(Button1, &QPushButton::clicked, this,
            [this] { Guarded(services_.messages, [this] { Button1Click(Button1); }); });

    Guarded(services_.messages, [this] { FormCreate(this); });
}

void TFormPort::FormCreate(QObject*) {
    SavedSpeedIndex = 0;
    SavedParityIndex = 0;
    SavedStopBitsIndex = 1;
}

void TFormPort::showEvent(QShowEvent* event) {
    // A window restored from the task bar is no new showing.
    if (!event->spontaneous()) {
        modalResult_ = 0;
        Guarded(services_.messages, [this] { FormShow(this); });
    }
    QDialog::showEvent(event);
}

void TFormPort::FormShow(QObject*) {
    CBoxPort->clear();
    Skor->setCurrentIndex(SavedSpeedIndex);
    Parit->setCurrentIndex(SavedParityIndex);
    StBit->setCurrentIndex(SavedStopBitsIndex);
    PortWasOpen = Form1->ComPort1.Connected();
    // Closed before the ports are probed, so that our own port is listed.
    Form1->ComPortClass.ClosePort();
    FillPortList();
}

void TFormPort::FillPortList() {
    int widest = 0;
    for (const PortInfo& port : services_.ports.AvailablePorts()) {
        // The entry is the bare path, which PortName receives; what else is
        // known of the port shows in its tooltip.
        const QString text = QString::fromStdString(port.path);
        CBoxPort->addItem(text);
        CBoxPort->setItemData(CBoxPort->count() - 1, QString::fromStdString(PortToolTip(port)),
                              Qt::ToolTipRole);
        widest = std::max(widest, CBoxPort->fontMetrics().horizontalAdvance(text));
    }
    CBoxPort->setCurrentIndex(CBoxPort->count() > 0 ? 0 : -1);
    // Device paths are longer than the box; the open list shows them whole.
    CBoxPort->view()->setMinimumWidth(std::max(CBoxPort->width(), widest + kPopupMargin));
    CBoxPort->setToolTip(CBoxPort->currentText());
}

void TFormPort::OKClick(QObject*) {
    if (Parit->currentData().toString() == "E" && StBit->currentData().toString() == "2") {
        modalResult_ = kModalRefused;
        return;
    }
    SavedSpeedIndex = Skor->currentIndex();
    SavedParityIndex = Parit->currentIndex();
    SavedStopBitsIndex = StBit->currentIndex();
}

void TFormPort::FormClose(int modalResult) {
    // The settings texts still hold what the port was last opened with.
    if (PortWasOpen && modalResult == kModalClosed) Form1->ComPortClass.ApplySettings();
}

void TFormPort::done(int result) {
    Guarded(services_.messages, [this, result] { FormClose(result); });
    QDialog::done(result);
}

void TFormPort::reject() { done(kModalClosed); }

void TFormPort::Button1Click(QObject*) {
    if (FormNastr->exec() != kModalOk) return;
    TComPortClass& exchange = Form1->ComPortClass;
    exchange.SetRepeats1(FormNastr->CBoxPovt1->currentText().toInt());
    exchange.SetRepeats2(FormNastr->CBoxPovt2->currentText().toInt());
    exchange.SetTxDelay(FormNastr->Edit1->text().toInt());
    exchange.SetRxDelay(FormNastr->Edit2->text().toInt());
}

// The port command of the main window: shows the dialog until it is
// confirmed or given up, then opens the port with the chosen settings.
void TForm1::PortClick(QObject*) {
    RunCommand([this] {
        for (;;) {
            const int result = FormPort->exec();
            if (result == kModalOk) break;
            if (result == kModalRefused &&
                services_.messages.Show("Ошибочные данные ", "Ошибка", MessageIcon::Error,
                                        MessageButtons::RetryCancel) == MessageResult::Retry) {
                continue;
            }
            return;
        }

        const QString parity = FormPort->Parit->currentData().toString();
        if (!parity.isEmpty()) SetFixedText(ComPortClass.ParityText, parity.toStdString());
        SetFixedText(ComPortClass.BaudText, FormPort->Skor->currentText().toStdString());
        const QString stopBits = FormPort->StBit->currentData().toString();
        if (!stopBits.isEmpty()) SetFixedText(ComPortClass.StopBitsText, stopBits.toStdString());
        // A name too long for the field is refused like a missing port: the
        // field is left empty, so opening fails and the user is told.
        if (!SetFixedText(ComPortClass.PortName, FormPort->CBoxPort->currentText().toStdString())) {
            SetFixedText(ComPortClass.PortName, "");
        }

        if (ComPortClass.ApplySettings() == -1) {
            ComPortClass.ShowExchangeError(DeviceIndex, kResultPortNotOpened);
        }
    });
}
