/*
 * Asks a range of device numbers on the open port which of them answer, and lets the user pick one
 * that did. A click on start orders the range and passes the scan to the base dialog's command
 * runner; the scan then reports back through a local listener, which moves the progress bar and
 * adds findings to the list. It all happens on the GUI thread, so clicks are taken only when the
 * listener or the exchange log steps the runner. The number picked stays available after the
 * dialog is accepted, until it is next shown.
 */
#include "ui/device_scan_dialog.h"

#include <QShowEvent>

#include "exchange/bus_scan.h"
#include "exchange/exchange_log.h"
#include "serial/comport.h"
#include "ui/guard.h"

namespace {

constexpr int kDeviceRole = Qt::UserRole;

QString Q(const std::string& text) { return QString::fromStdString(text); }

// The command line's words as a sentence: "Найдено устройств: 2.".
std::string FoundText(std::size_t count) { return FoundDevicesText(count) + '.'; }

}  // namespace

DeviceScanDialog::DeviceScanDialog(TComPortClass& exchange, UiServices& services,
                                   CommandRunner& runner, QWidget& owner)
    : CommandDialog(exchange, services, runner, owner) {
    setupUi(this);
    // Wraps a handler so that an exception it raises ends in the message boxes and does not pass
    // into Qt's event loop.
    const auto guarded = [this](void (DeviceScanDialog::*handler)()) {
        return [this, handler] {
            Guarded(services_.messages, [this, handler] { (this->*handler)(); });
        };
    };
    connect(StartButton, &QPushButton::clicked, this, guarded(&DeviceScanDialog::StartClick));
    connect(StopButton, &QPushButton::clicked, this, &DeviceScanDialog::StopClick);
    connect(ChooseButton, &QPushButton::clicked, this, guarded(&DeviceScanDialog::ChooseClick));
    connect(CloseButton, &QPushButton::clicked, this, &DeviceScanDialog::reject);
    connect(ResultList, &QListWidget::itemActivated, this, guarded(&DeviceScanDialog::ChooseClick));
    connect(ResultList, &QListWidget::currentRowChanged, this, [this] { UpdateControls(); });
}

void DeviceScanDialog::showEvent(QShowEvent* event) {
    // A spontaneous show comes from the window system, such as restoring a minimized window, and
    // must not wipe the results.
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
    CommandDialog::showEvent(event);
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
    const bool running = Running();
    FromBox->setEnabled(!running);
    ToBox->setEnabled(!running);
    StartButton->setEnabled(!running);
    StopButton->setEnabled(running && !StopAsked());
    CloseButton->setEnabled(!running);
    ChooseButton->setEnabled(!running && ResultList->currentItem() != nullptr);
}

void DeviceScanDialog::ShowStopping() { StatusLabel->setText(kStoppingText); }

void DeviceScanDialog::ChooseClick() {
    // Activating a list row leads here even while ChooseButton is disabled, so the state is
    // checked again.
    if (Running()) return;
    const QListWidgetItem* item = ResultList->currentItem();
    if (item == nullptr) return;
    chosen_ = item->data(kDeviceRole).toInt();
    accept();
}

void DeviceScanDialog::StartClick() {
    if (Running()) return;
    if (!PortReady()) {
        ShowPort();
        return;
    }
    int from = FromBox->value();
    int to = ToBox->value();
    // Bounds entered as 9 and 3 scan 3 to 9; the boxes keep what was typed.
    if (from > to) std::swap(from, to);

    findings_.clear();
    ResultList->clear();
    ShowPort();
    // Capturing locals by reference works because the runner executes the command before it
    // returns.
    RunCommand([&] {
        HeadLog(ScanCommandTitle(from, to, std::string("порт ") + exchange_.PortName));
        Scan(from, to);
    });
}

void DeviceScanDialog::Scan(int from, int to) {
    // One unit per number: for 3 to 9 the maximum is 7, and Probed sets 1 after device 3 and 7
    // after device 9.
    ScanProgress->setRange(0, to - from + 1);
    ScanProgress->setValue(0);
    // Between two numbers the dialog paints and takes a click on "Стоп".
    struct Listener final : BusScanListener {
        Listener(DeviceScanDialog& dialog, int from) : dialog(dialog), from(from) {}
        bool BeforeProbe(int device) override {
            // A stop may already have been taken in a pause of the exchange; the stopping text
            // then has to stay.
            if (!dialog.StopAsked()) {
                dialog.StatusLabel->setText(Q("Опрос устройства " + std::to_string(device) + "…"));
            }
            return !dialog.NextStep();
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
    // A row the user selected during the scan is kept.
    if (ResultList->count() > 0 && ResultList->currentItem() == nullptr) {
        // ChooseButton stays disabled here, since the command still runs; RunCommand updates the
        // controls once it ends.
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
    // ChooseClick reads the number from here, so the row's text can change freely.
    item->setData(kDeviceRole, finding.device);
}
