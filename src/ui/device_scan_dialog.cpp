#include "ui/device_scan_dialog.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QShowEvent>

#include "serial/comport.h"
#include "ui/form1.h"
#include "ui/guard.h"

namespace {

constexpr int kDeviceRole = Qt::UserRole;

QString Q(const std::string& text) { return QString::fromStdString(text); }

std::string LineText(const SerialLine& port) {
    const char parity = port.Parity.Bits == prOdd ? 'O' : port.Parity.Bits == prEven ? 'E' : 'N';
    return std::to_string(BaudRateValue(port.BaudRate)) + " бит/с, 8" + parity +
           (port.StopBits == sbTwoStopBits ? "2" : "1");
}

std::string FoundText(std::size_t count) {
    return count == 0 ? std::string("Устройства не найдены.")
                      : "Найдено устройств: " + std::to_string(count) + ".";
}

}  // namespace

DeviceScanDialog::DeviceScanDialog(TComPortClass& exchange, UiServices& services, QWidget* parent)
    : QDialog(parent), exchange_(exchange), services_(services) {
    setupUi(this);
    const auto guarded = [this](void (DeviceScanDialog::*handler)()) {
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
        PortLabel->setText(Q("Порт " + port.Port + ", " + LineText(port) +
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
    if (running_) stopRequested_ = true;
}

void DeviceScanDialog::ChooseClick() {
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
    if (from > to) std::swap(from, to);

    findings_.clear();
    ResultList->clear();
    ShowPort();
    if (onScanStarted) {
        onScanStarted("Поиск устройств " + std::to_string(from) + "–" + std::to_string(to) +
                      ", порт " + exchange_.PortName);
    }
    Scan(from, to);
}

void DeviceScanDialog::Scan(int from, int to) {
    // Whatever ends the scan, an exception of the port included, the
    // controls come back.
    struct Running {
        explicit Running(DeviceScanDialog& dialog) : dialog(dialog) {
            dialog.running_ = true;
            dialog.stopRequested_ = false;
            dialog.UpdateControls();
        }
        ~Running() {
            dialog.running_ = false;
            dialog.UpdateControls();
        }
        DeviceScanDialog& dialog;
    } running(*this);

    ScanProgress->setRange(0, to - from + 1);
    ScanProgress->setValue(0);
    DeviceScan scan(exchange_, reactionMs_);
    int stoppedAt = 0;
    for (int device = from; device <= to; ++device) {
        StatusLabel->setText(Q("Опрос устройства " + std::to_string(device) + "…"));
        // Paints, and lets a click on "Стоп" in before the next number.
        QCoreApplication::processEvents();
        if (stopRequested_) {
            stoppedAt = device;
            break;
        }
        if (const std::optional<ScanFinding> finding = scan.Probe(device)) AddFinding(*finding);
        ScanProgress->setValue(device - from + 1);
    }
    if (stoppedAt != 0) {
        StatusLabel->setText(Q("Поиск остановлен перед устройством " + std::to_string(stoppedAt) +
                               ". " + FoundText(findings_.size())));
    } else {
        StatusLabel->setText(Q("Поиск закончен. " + FoundText(findings_.size())));
    }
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
    auto* item = new QListWidgetItem(
        Q("Устройство " + std::to_string(finding.device) + ": " + DescribeFinding(finding)),
        ResultList);
    item->setData(kDeviceRole, finding.device);
}
