#pragma once

#include <string>
#include <vector>

#include "archive/batch_read.h"
#include "ui/command_dialog.h"
#include "ui_batch_read_dialog.h"

// "Чтение нескольких устройств": reads a list of devices on the open port,
// each into FOLDER/device-NN.dat (made when missing), and lists what became
// of each, in the words of orbi3-cli read --dir. The reads run through the
// window's command runner: the dialog paints at each block, and "Стоп"
// ends the running device's read at its next block, the file taking what
// was read, and the batch with it.
class BatchReadDialog : public CommandDialog {
    Q_OBJECT

  public:
    BatchReadDialog(TComPortClass& exchange, UiServices& services, CommandRunner& runner,
                    QWidget& owner);

    // The folder offered until the user gives one.
    void OfferFolder(const std::string& folder);
    // The devices offered (those the last scan found), in place of the list
    // as long as the user has not changed the one offered before.
    void OfferDevices(const std::vector<int>& devices);

  public slots:
    void StartClick();
    void BrowseClick();

  protected:
    void UpdateControls() override;
    void ShowStopping() override;

  private:
    class Listener;

    void Run(const std::vector<int>& devices, const std::string& folder);
    void AddResult(const BatchDeviceResult& result);
    void Warn(const std::string& text);

    Ui_BatchReadDialog ui_;
    // Over the table until the first run: what it will show.
    QLabel* tableEmptyLabel_ = nullptr;
    // The list as last offered; the form's own at first.
    QString offeredDevices_;
};

// Device numbers as the list field takes them, runs of three or more as a
// range: {1, 2, 3, 5, 7, 8} is "1-3,5,7,8".
std::string DeviceListText(std::vector<int> devices);
