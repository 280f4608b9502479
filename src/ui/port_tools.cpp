#include "ui/port_tools.h"

#include <QAction>
#include <QLineEdit>
#include <QScreen>
#include <algorithm>

#include "platform/utf8_path.h"
#include "ui/batch_read_dialog.h"
#include "ui/device_scan_dialog.h"
#include "ui/exchange_log_window.h"
#include "ui/form1.h"
#include "ui/guard.h"

PortTools::PortTools(TForm1& form, UiServices& services) : form_(form), services_(services) {
    // Windows of their own, not children of the main window, whose controls
    // are exactly those of its description; owned here.
    log_ = new ExchangeLogWindow(services, nullptr);
    log_->setObjectName("ExchangeLog");
    log_->archiveFolder = [] {
        return ArchiveFileName.empty() ? std::string()
                                       : Utf8Of(PathFromUtf8(ArchiveFileName).parent_path());
    };
    scan_ = new DeviceScanDialog(form.ComPortClass, services, nullptr);
    scan_->setObjectName("DeviceScan");
    scan_->onScanStarted = [this](const std::string& title) { BeginCommand(title); };
    batch_ = new BatchReadDialog(form.ComPortClass, services, nullptr);
    batch_->setObjectName("BatchRead");
    batch_->onDeviceStarted = [this](const std::string& title) { BeginCommand(title); };
    batch_->selectedDeviceIndex = [] { return DeviceIndex; };
    form.ComPortClass.SetObserver(log_);

    AExchangeLog = new QAction("Журнал обмена", &form);
    AExchangeLog->setObjectName("AExchangeLog");
    AScanDevices = new QAction("Поиск устройств…", &form);
    AScanDevices->setObjectName("AScanDevices");
    // After the port command, which stays the first item of its menu.
    form.N1->addAction(AExchangeLog);
    form.N1->addAction(AScanDevices);
    ABatchRead = new QAction("Чтение нескольких устройств…", &form);
    ABatchRead->setObjectName("ABatchRead");
    // After the items of the menu "Файл", which keep their places.
    form.N1File->addAction(ABatchRead);
    connect(ABatchRead, &QAction::triggered, this,
            [this] { Guarded(services_.messages, [this] { BatchReadClick(); }); });
    connect(AExchangeLog, &QAction::triggered, this,
            [this] { Guarded(services_.messages, [this] { ExchangeLogClick(); }); });
    connect(AScanDevices, &QAction::triggered, this,
            [this] { Guarded(services_.messages, [this] { ScanDevicesClick(); }); });
}

PortTools::~PortTools() {
    if (form_.ComPortClass.Observer() == log_) form_.ComPortClass.SetObserver(nullptr);
    delete batch_;
    delete scan_;
    delete log_;
}

void PortTools::BeginCommand(const std::string& title) { log_->BeginCommand(title); }

void PortTools::ExchangeLogClick() {
    // The first time below the main window, so that both can be watched,
    // and within the screen.
    if (!logPlaced_) {
        logPlaced_ = true;
        const QRect screen = form_.screen()->availableGeometry();
        const QRect main = form_.frameGeometry();
        const QSize frame = main.size() - form_.size();
        const QSize size = log_->size() + frame;
        const int left = std::min(main.left(), screen.right() + 1 - size.width());
        const int top = std::min(main.bottom() + 1, screen.bottom() + 1 - size.height());
        log_->move(std::max(left, screen.left()), std::max(top, screen.top()));
    }
    log_->show();
    log_->raise();
    log_->activateWindow();
}

void PortTools::ScanDevicesClick() {
    if (scan_->exec() != QDialog::Accepted || !scan_->ChosenDevice()) return;
    // As if the user had picked the number in the device box.
    form_.CBoxUstr->setCurrentIndex(*scan_->ChosenDevice() - 1);
    form_.CBoxUstrClick(form_.CBoxUstr);
}

void PortTools::BatchReadClick() {
    // A folder beside the archive file last chosen, the first time.
    if (batch_->FolderEdit->text().isEmpty() && !ArchiveFileName.empty()) {
        batch_->FolderEdit->setText(
            QString::fromStdString(Utf8Of(PathFromUtf8(ArchiveFileName).parent_path())));
    }
    batch_->exec();
}
