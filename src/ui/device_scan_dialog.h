#pragma once

#include <optional>
#include <string>
#include <vector>

#include "exchange/device_scan.h"
#include "ui/command_dialog.h"
#include "ui_device_scan_dialog.h"

// "Поиск устройств": asks each device number of a range once on the open
// port and lists those that answered, and how. The scan runs through the
// window's command runner; between two numbers the dialog paints and takes
// the "Стоп" button. Choosing a device found ends the dialog with it.
class DeviceScanDialog : public CommandDialog, public Ui_DeviceScanDialog {
    Q_OBJECT

  public:
    DeviceScanDialog(TComPortClass& exchange, UiServices& services, CommandRunner& runner,
                     QWidget& owner);

    // The device chosen when the dialog was accepted.
    std::optional<int> ChosenDevice() const { return chosen_; }
    const std::vector<ScanFinding>& Findings() const { return findings_; }
    // How long a device may take to begin its reply.
    void SetReactionMs(int milliseconds) { reactionMs_ = milliseconds; }

  public slots:
    void StartClick();
    void ChooseClick();

  protected:
    void showEvent(QShowEvent* event) override;
    void UpdateControls() override;
    void ShowStopping() override;

  private:
    void Scan(int from, int to);
    void AddFinding(const ScanFinding& finding);
    void ShowPort();

    std::vector<ScanFinding> findings_;
    std::optional<int> chosen_;
    int reactionMs_ = kDeviceReactionMs;
};
