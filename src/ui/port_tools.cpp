#include "ui/port_tools.h"

#include <QAction>

#include "ui/device_scan_dialog.h"
#include "ui/exchange_log_window.h"
#include "ui/form1.h"
#include "ui/guard.h"

PortTools::PortTools(TForm1& form, UiServices& services) : form_(form), services_(services) {
    log_ = new ExchangeLogWindow(services, &form);
    log_->setObjectName("ExchangeLog");
    scan_ = new DeviceScanDialog(form.ComPortClass, services, &form);
    scan_->setObjectName("DeviceScan");
    scan_->onScanStarted = [this](const std::string& title) { BeginCommand(title); };
    form.ComPortClass.SetObserver(log_);

    AExchangeLog = new QAction("Журнал обмена", &form);
    AExchangeLog->setObjectName("AExchangeLog");
    AScanDevices = new QAction("Поиск устройств…", &form);
    AScanDevices->setObjectName("AScanDevices");
    // After the port command, which stays the first item of its menu.
    form.N1->addAction(AExchangeLog);
    form.N1->addAction(AScanDevices);
    connect(AExchangeLog, &QAction::triggered, this,
            [this] { Guarded(services_.messages, [this] { ExchangeLogClick(); }); });
    connect(AScanDevices, &QAction::triggered, this,
            [this] { Guarded(services_.messages, [this] { ScanDevicesClick(); }); });
}

PortTools::~PortTools() {
    if (form_.ComPortClass.Observer() == log_) form_.ComPortClass.SetObserver(nullptr);
    delete scan_;
    delete log_;
}

void PortTools::BeginCommand(const std::string& title) { log_->BeginCommand(title); }

void PortTools::ExchangeLogClick() {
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
