#pragma once

#include <QDialog>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "exchange/comportclass.h"
#include "exchange/device_scan.h"
#include "ui/services.h"
#include "ui_device_scan_dialog.h"

// "Поиск устройств": asks each device number of a range once on the open
// port and lists those that answered, and how. The scan runs on the GUI
// thread; between two numbers the dialog paints and takes the "Стоп"
// button. Choosing a device found ends the dialog with it.
class DeviceScanDialog : public QDialog, public Ui_DeviceScanDialog {
    Q_OBJECT

  public:
    DeviceScanDialog(TComPortClass& exchange, UiServices& services, QWidget* parent);

    // The device chosen when the dialog was accepted.
    std::optional<int> ChosenDevice() const { return chosen_; }
    const std::vector<ScanFinding>& Findings() const { return findings_; }
    bool Running() const { return running_; }
    // How long a device may take to begin its reply.
    void SetReactionMs(int milliseconds) { reactionMs_ = milliseconds; }

    // Called when a scan begins, with a title for the exchange log.
    std::function<void(const std::string&)> onScanStarted;

    // Escape and the close box stop a running scan instead of closing.
    void reject() override;

  public slots:
    void StartClick();
    void StopClick();
    void ChooseClick();

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void Scan(int from, int to);
    void AddFinding(const ScanFinding& finding);
    void UpdateControls();
    void ShowPort();

    TComPortClass& exchange_;
    UiServices& services_;
    std::vector<ScanFinding> findings_;
    std::optional<int> chosen_;
    bool running_ = false;
    bool stopRequested_ = false;
    int reactionMs_ = kDeviceReactionMs;
};
