#pragma once

#include <QObject>
#include <string>

#include "ui/services.h"

class QAction;
class TForm1;
class ExchangeLogWindow;
class DeviceScanDialog;
class BatchReadDialog;

// The main window's items beyond its own: in the menu "Порт" below the port
// command, the exchange log ("Журнал обмена") and the device scan ("Поиск
// устройств…"); in the menu "Файл" after its items, the batch read ("Чтение
// нескольких устройств…"). Made by the main window, which they extend; the
// log watches the window's exchange for as long as they live.
class PortTools : public QObject {
    Q_OBJECT

  public:
    PortTools(TForm1& form, UiServices& services);
    ~PortTools() override;

    QAction* AExchangeLog = nullptr;
    QAction* AScanDevices = nullptr;
    QAction* ABatchRead = nullptr;

    ExchangeLogWindow* LogWindow() const { return log_; }
    DeviceScanDialog* ScanDialog() const { return scan_; }
    BatchReadDialog* BatchDialog() const { return batch_; }

    // Heads the exchange log's lines of the command that begins now.
    void BeginCommand(const std::string& title);

  public slots:
    void ExchangeLogClick();
    void ScanDevicesClick();
    void BatchReadClick();

  private:
    TForm1& form_;
    UiServices& services_;
    ExchangeLogWindow* log_ = nullptr;
    bool logPlaced_ = false;
    DeviceScanDialog* scan_ = nullptr;
    BatchReadDialog* batch_ = nullptr;
};
