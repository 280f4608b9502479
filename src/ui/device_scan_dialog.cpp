/*
 * Runs a device scan from a dialog on the GUI thread. StartClick checks the port and orders the
 * range, then Scan gives ScanBus a listener whose callbacks update the status line, the result
 * list and the progress bar. The listener processes events before a probe, so clicks can arrive
 * while Scan is still on the stack; the handlers therefore test running_, and a stop is only a
 * flag. Choosing a row stores its device number before accepting the dialog, and a fresh show
 * clears the earlier results.
 */
#include "ui/device_scan_dialog.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QShowEvent>

#include "exchange/bus_scan.h"
#include "exchange/exchange_log.h"
#include "serial/comport.h"
#include "ui/form1.h"
#include "ui/guard.h"

namespace {

constexpr int kDeviceRole = Qt::UserRole;

QString Q(const std::string& text) { return QString::fromStdString(text); }

// The command line's words as a sentence: "Найдено устройств: 2.".
std::string FoundText(std::size_t count) {
    QString text = Q(FoundDevicesText(count));
    // The change is made on the QString because a Cyrillic letter takes two bytes in UTF-8, so the
    // first char of a std::string is not a whole letter.
    text[0] = text[0].toUpper();
    return (text + '.').toStdString();
}

}  // namespace

DeviceScanDialog::DeviceScanDialog(TComPortClass& exchange, UiServices& services, QWidget* parent)
    : QDialog(parent), exchange_(exchange), services_(services) {
    setupUi(this);
    const auto guarded = [this](void (DeviceScanDialog::*handler)()) {
        // Copies this and handler, since guarded itself is gone once the constructor returns.
        // Taking no arguments lets one wrapper serve both clicked and itemActivated.
        return [this, handler] {
            Guarded(services_.messages, [this, handler] { (this->*handler)(); });
        };
    };
    connect(StartButton, &QPushButton::clicked, this, guarded(&DeviceScanDialog::StartClick));
    connect(StopButton, &QPushButton::clicked, this, guarded(&DeviceScanDialog::StopClick));
    connect(ChooseButton, &QPushButton::clicked, this, guarded(&DeviceScanDialog::ChooseClick));
    connect(CloseButton, &QPushButton::clicked, this, &DeviceScanDialog::reject);
    connect(ResultList, &QListWidget::itemActivated, this, guarded(&DeviceScanDialog::ChooseClick));
    connect(ResultList, &QListWidget::currentRowChanged, this, [this] { UpdateControls(); });
}

void DeviceScanDialog::showEvent(QShowEvent* event) {
    // Spontaneous show events come from the window system, for example on restoring a minimised
    // window; a reset then would throw away results still on display.
    if (!event->spontaneous()) {
        chosen_.reset();
        findings_.clear();
        ResultList->clear();
        ScanProgress->setValue(0);
        StatusLabel->clear();
        ShowPort();
        UpdateControls();
        StartButton->setFocus();
    }
    QDialog::showEvent(event);
}

void DeviceScanDialog::ShowPort() {
    const SerialLine& port = exchange_.Port();
    if (port.Connected()) {
        PortLabel->setText(Q("Порт " + port.Port + ", " + LineDescription(port) +
                             ". Каждому номеру один запрос блока архива."));
    } else {
        PortLabel->setText(Q("Порт не открыт: выберите его в меню «Порт», «Настройка СОМ порта»."));
    }
}

void DeviceScanDialog::UpdateControls() {
    FromBox->setEnabled(!running_);
    ToBox->setEnabled(!running_);
    StartButton->setEnabled(!running_);
    StopButton->setEnabled(running_);
    CloseButton->setEnabled(!running_);
    ChooseButton->setEnabled(!running_ && ResultList->currentItem() != nullptr);
}

void DeviceScanDialog::reject() {
    if (running_) {
        StopClick();
        return;
    }
    QDialog::reject();
}

void DeviceScanDialog::closeEvent(QCloseEvent* event) {
    if (running_) {
        StopClick();
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void DeviceScanDialog::StopClick() {
    // Nothing is interrupted here: a probe in progress finishes, and BeforeProbe reads the flag
    // ahead of the next one.
    if (running_) stopRequested_ = true;
}

void DeviceScanDialog::ChooseClick() {
    // The list stays enabled during a scan, so activating a row can get here even while
    // ChooseButton is disabled.
    if (running_) return;
    const QListWidgetItem* item = ResultList->currentItem();
    if (item == nullptr) return;
    chosen_ = item->data(kDeviceRole).toInt();
    accept();
}

void DeviceScanDialog::StartClick() {
    if (running_) return;
    if (!exchange_.Port().Connected()) {
        exchange_.ShowExchangeError(DeviceIndex, kResultPortClosed);
        ShowPort();
        return;
    }
    int from = FromBox->value();
    int to = ToBox->value();
    // A reversed range is accepted: 20 to 5 is scanned as 5 to 20.
    if (from > to) std::swap(from, to);

    findings_.clear();
    ResultList->clear();
    ShowPort();
    if (onScanStarted) {
        onScanStarted(ScanCommandTitle(from, to, std::string("порт ") + exchange_.PortName));
    }
    Scan(from, to);
}

void DeviceScanDialog::Scan(int from, int to) {
    const RunningCommand running(running_, stopRequested_, [this] { UpdateControls(); });

    // Both ends count: 5 to 20 gives 16 steps, and Probed(20) sets 20 - 5 + 1 = 16, a full bar.
    ScanProgress->setRange(0, to - from + 1);
    ScanProgress->setValue(0);
    // Between two numbers the dialog paints and takes a click on "Стоп".
    struct Listener final : BusScanListener {
        Listener(DeviceScanDialog& dialog, int from) : dialog(dialog), from(from) {}
        bool BeforeProbe(int device) override {
            dialog.StatusLabel->setText(Q("Опрос устройства " + std::to_string(device) + "…"));
            QCoreApplication::processEvents();
            // Read after processEvents, so a stop clicked during that call already prevents this
            // probe.
            return !dialog.stopRequested_;
        }
        void Found(const ScanFinding& finding) override { dialog.AddFinding(finding); }
        void Probed(int device) override { dialog.ScanProgress->setValue(device - from + 1); }
        DeviceScanDialog& dialog;
        int from;
    } listener(*this, from);
    const BusScanResult result = ScanBus(exchange_, from, to, reactionMs_, listener);
    if (result.stoppedBefore) {
        StatusLabel->setText(Q("Поиск остановлен перед устройством " +
                               std::to_string(*result.stoppedBefore) + ". " +
                               FoundText(findings_.size())));
    } else {
        StatusLabel->setText(Q("Поиск закончен. " + FoundText(findings_.size())));
    }
    // A row the user picked while the scan ran stays current; otherwise the first one is selected.
    if (ResultList->count() > 0 && ResultList->currentItem() == nullptr) {
        ResultList->setCurrentRow(0);
    }
    // The next step is to choose a device, or else to try again.
    if (ResultList->count() > 0) {
        ResultList->setFocus();
    } else {
        StartButton->setFocus();
    }
}

void DeviceScanDialog::AddFinding(const ScanFinding& finding) {
    findings_.push_back(finding);
    // Passing ResultList as the parent appends the item and gives the list ownership, so clear()
    // deletes it.
    auto* item = new QListWidgetItem(
        Q("Устройство " + std::to_string(finding.device) + ": " + DescribeFinding(finding)),
        ResultList);
    item->setData(kDeviceRole, finding.device);
}
