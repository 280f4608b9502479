#pragma once

#include <QDialog>
#include <functional>
#include <string>

#include "archive/batch_read.h"
#include "exchange/comportclass.h"
#include "ui/services.h"

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableWidget;

// "Чтение нескольких устройств": reads a list of devices on the open port,
// each into FOLDER/device-NN.dat (made when missing), and lists what became
// of each, in the words of orbi3-cli read --dir. The reads run on the GUI
// thread; between two devices the dialog takes the "Стоп" button, and it
// paints at each block.
class BatchReadDialog : public QDialog {
    Q_OBJECT

  public:
    BatchReadDialog(TComPortClass& exchange, UiServices& services, QWidget* parent);

    QLineEdit* DevicesEdit = nullptr;
    QLineEdit* FolderEdit = nullptr;
    QPushButton* BrowseButton = nullptr;
    QLabel* StatusLabel = nullptr;
    QProgressBar* BlockProgress = nullptr;
    QProgressBar* DeviceProgress = nullptr;
    QTableWidget* ResultTable = nullptr;
    QLabel* SummaryLabel = nullptr;
    QPushButton* StartButton = nullptr;
    QPushButton* StopButton = nullptr;
    QPushButton* CloseButton = nullptr;

    bool Running() const { return running_; }
    // The device number a closed port is reported for (the main window's).
    std::function<int()> selectedDeviceIndex;
    // Called when a device's read begins, with a title for the exchange log.
    std::function<void(const std::string&)> onDeviceStarted;

    // Escape and the close box stop a running batch instead of closing.
    void reject() override;

  public slots:
    void StartClick();
    void StopClick();
    void BrowseClick();

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    class Listener;

    void Run(const std::vector<int>& devices, const std::string& folder);
    void AddResult(const BatchDeviceResult& result);
    void UpdateControls();
    void Warn(const std::string& text);

    TComPortClass& exchange_;
    UiServices& services_;
    bool running_ = false;
    bool stopRequested_ = false;
};
