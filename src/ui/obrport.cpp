#include "ui/obrport.h"

#include <QAbstractItemView>
#include <QLineEdit>
#include <QShowEvent>
#include <algorithm>
#include <array>

#include "platform/baud_rates.h"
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
template <std::size_t N>
void SetItemTexts(QComboBox* list, const std::array<const char*, N>& texts) {
    int index = 0;
    for (const char* text : texts) list->setItemData(index++, QString::fromLatin1(text));
}

}  // namespace

TFormPort::TFormPort(UiServices& services, PortDialogLink& link)
    : QDialog(nullptr), services_(services), link_(link) {
    InitUiResources();
    setupUi(this);
    PinFontsToPixels(this);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);

    for (int rate : kOfferedBaudRates) Skor->addItem(QString::number(rate));
    SetItemTexts(Parit, kParityTexts);
    SetItemTexts(StBit, kStopBitsTexts);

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
    PortWasOpen = link_.PortOpen();
    // Closed before the ports are probed, so that our own port is listed.
    link_.ClosePort();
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
    if (PortWasOpen && modalResult == kModalClosed) link_.ReopenPort();
}

void TFormPort::done(int result) {
    Guarded(services_.messages, [this, result] { FormClose(result); });
    QDialog::done(result);
}

void TFormPort::reject() { done(kModalClosed); }

void TFormPort::Button1Click(QObject*) {
    // Handed over at once: in force whatever this dialog then ends with.
    if (FormNastr->exec() == kModalOk) link_.TakeExchangeSettings(FormNastr->Settings());
}

PortSettings TFormPort::Settings() const {
    return {Skor->currentText().toStdString(), Parit->currentIndex(), StBit->currentIndex(),
            CBoxPort->currentText().toStdString()};
}
