#pragma once

#include <QMainWindow>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "exchange/comportclass.h"
#include "serial/line_address.h"
#include "serial/system_port.h"
#include "serial/watched_line.h"
#include "ui/archive_window.h"
#include "ui/command_runner.h"
#include "ui/dialog_settings.h"
#include "ui/server_dialogs.h"
#include "ui/services.h"
#include "ui_form1.h"

class BatchReadDialog;
class QTemporaryDir;
class NetworkPortDialog;
struct NetworkPortSettings;
class DeviceScanDialog;
class ExchangeLogWindow;

// The main window: the device number, the two archive commands and the
// port command. It owns the serial port component and the one exchange
// object of the program. Beyond its own items it has, in the menu "Порт"
// below the port command, the exchange log ("Журнал обмена") and the
// device scan ("Поиск устройств…"), and in the menu "Файл" after its
// items, the batch read ("Чтение нескольких устройств…"); their windows
// are windows of their own, not its children, so that its controls are
// exactly those of its description.
class TForm1 : public QMainWindow, public Ui_TForm1 {
    Q_OBJECT

  public:
    explicit TForm1(UiServices& services);
    ~TForm1() override;

  private:
    // Made before the names below refer to it.
    // Watched, so that the status bar shows a line that failed as lost.
    std::unique_ptr<WatchedLine> comPort_ = std::make_unique<WatchedLine>(MakeSystemPort());

  public:
    // The serial port component, reached as the line it is.
    SerialLine& ComPort1 = *comPort_;
    // The exchange object, made after the component and destroyed before it.
    TComPortClass ComPortClass;

    // The items after the specified ones.
    QAction* AExchangeLog = nullptr;
    QAction* AScanDevices = nullptr;
    QAction* ABatchRead = nullptr;
    QAction* AAddToHistory = nullptr;
    QAction* AServerSettings = nullptr;
    QAction* AServerHistory = nullptr;

    // The shared history: after each read whose history was written, what
    // the server lacks of it is sent there; off while no connection string
    // is set. The choices come from the dialogs, or from scripts in tests.
    ServerSettings Server;
    ServerChooser chooseServer;
    ServerDeviceChooser chooseServerDevice;
    QAction* ANetworkPort = nullptr;
    QAction* ASetClock = nullptr;

    // True while a command runs: one of this window's or of its dialogs.
    bool CommandRunning() const { return runner_->Running(); }

    ExchangeLogWindow* LogWindow() const { return log_.get(); }
    DeviceScanDialog* ScanDialog() const { return scan_.get(); }
    BatchReadDialog* BatchDialog() const { return batch_.get(); }

    // The lines of the status bar: the port with its line settings and the
    // device; what the last archive command did; where it kept the file it
    // replaced (empty while it keeps none); and why the history did not take
    // the last read (empty when it did), on lines of its own so that it is
    // read without resting the mouse on it.
    QString StatusPortText() const;
    QString StatusOutcomeText() const;
    QString StatusBackupText() const;
    QString StatusHistoryText() const;

    // What the port dialog reaches of this window: the port, closed while
    // the dialog is shown, and the exchange, which takes the exchange
    // dialog's values at once.
    PortDialogLink& PortLink();

    // The port command's end once the port dialog is confirmed: ComPortClass
    // opens the port with the settings chosen, which its settings texts
    // take first; a port that does not open is reported.
    void ApplyPortSettings(const PortSettings& settings);
    // The network port command's end once its dialog is confirmed: the
    // window's line becomes the network line chosen and ComPortClass opens
    // it with the line settings of the texts; a line that does not open is
    // told in its own words, which name the address and why.
    void ApplyNetworkPort(const NetworkPortSettings& settings);
    NetworkPortDialog* NetworkDialog() const { return network_.get(); }
    // The exchange dialog's values, handed to ComPortClass.
    void ApplyExchangeSettings(const ExchangeSettings& settings);

    // Every handler is in form1.cpp; the commands' sequences are in
    // ui/archive_window.cpp, the commands themselves in archive/.
  public slots:
    void Button2Click(QObject* Sender);
    void PortClick(QObject* Sender);
    void CBoxUstrClick(QObject* Sender);
    void CreatFileClick(QObject* Sender);
    void ViewArchiveClick(QObject* Sender);
    void ExchangeLogClick(QObject* Sender);
    void ScanDevicesClick(QObject* Sender);
    void BatchReadClick(QObject* Sender);
    void NetworkPortClick(QObject* Sender);
    void AddToHistoryClick(QObject* Sender);
    void ServerSettingsClick(QObject* Sender);
    void SetClockClick(QObject* Sender);
    void ServerHistoryClick(QObject* Sender);

  protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    class ProgressView;
    class StatusField;
    class DialogPortLink;

    void FormCreate(QObject* Sender);
    // After a read: its history's new records to the server, when one is
    // set; the words go after the read's own in the status bar.
    void SendReadToServer(const ArchiveResult& result);
    // Runs a command inside its handler through the runner: guarded, none
    // while another runs, and with a close request held back until the
    // command has returned.
    void RunCommand(const std::function<void()>& command);
    void CommandFinished();
    void BindActions();
    // The windows and items beyond the specified ones.
    void BuildTools();
    // The context of an archive command: this window's services, the
    // selected device and the file last chosen.
    ArchiveCommandContext CommandContext();
    void ArrangeToolBar();
    void BuildStatusBar();
    // The port line, from the port as it is now and the device number.
    void UpdateStatusBar();
    // What an archive command did, in the words orbi3-cli prints.
    // A backup of the file, when the command kept one, has a line of its own.
    // `fileName`, the command's file, is kept whole on its line.
    void ShowOutcome(const std::string& outcome, const std::string& backupName,
                     const std::string& fileName);
    // The same for an archive command's result; a history that did not take
    // a read says why on its own line.
    void ShowOutcome(const ArchiveResult& result);

    UiServices& services_;
    // The devices taken from the server for the viewer, as archive files
    // with their history, until the program ends.
    std::unique_ptr<QTemporaryDir> serverCopies_;
    std::unique_ptr<CommandRunner> runner_;
    std::unique_ptr<ProgressView> progress_;
    std::unique_ptr<DialogPortLink> portLink_;
    bool closePending_ = false;
    bool shownBefore_ = false;
    StatusField* statusPort_ = nullptr;
    StatusField* statusOutcome_ = nullptr;
    StatusField* statusBackup_ = nullptr;
    StatusField* statusHistory_ = nullptr;
    // Last, so that they go first: the log watches ComPortClass.
    std::unique_ptr<ExchangeLogWindow> log_;
    std::unique_ptr<DeviceScanDialog> scan_;
    std::unique_ptr<BatchReadDialog> batch_;
    std::unique_ptr<NetworkPortDialog> network_;
    // The network lines opened before, newest first, offered by its dialog.
    std::vector<LineAddress> usedAddresses_;
    // Whether the window's line is a network line rather than the serial
    // port; the port command makes it the serial port again.
    bool networkLine_ = false;
};

// The three windows, set once at start-up.
extern TForm1* Form1;

// The selected device number minus one (0 to 30); the address on the wire
// is DeviceIndex + 1. Set by the device box; 0 at start.
extern std::int32_t DeviceIndex;
// The full name of the archive file last chosen by a command of the main
// window and its extension as chosen (empty when the user typed none).
// Empty at start.
extern std::string ArchiveFileName;
extern std::string ArchiveFileExt;
