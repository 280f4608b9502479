#include "ui/batch_read_dialog.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "exchange/exchange_log.h"
#include "ui/guard.h"

namespace {

const char* const kTitle = "Чтение нескольких устройств";
const char* const kWrongListText =
    "Неверно задан список устройств.\nНомера от 1 до 31 через запятую, диапазоны через дефис: "
    "1-3,5";
const char* const kNoFolderText = "Не задана папка для файлов архива";
const char* const kFolderFailedText = "Папку не удается создать";

QString Q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

// Each device's read shows its status and blocks here, and between two
// devices a click on "Стоп" is taken. The device in hand is read to its
// end: its read is asked no stop.
class BatchReadDialog::Listener final : public BatchReadListener {
  public:
    explicit Listener(BatchReadDialog& dialog) : dialog_(dialog), read_(*this) {}

    void DeviceStarting(int device, const std::string&) override {
        if (dialog_.onDeviceStarted) {
            dialog_.onDeviceStarted(
                ReadCommandTitle(device, std::string("порт ") + dialog_.exchange_.PortName));
        }
    }
    ReadListener& DeviceListener(int device) override {
        prefix_ = "Устройство " + std::to_string(device) + ": ";
        reading_ = false;
        return read_;
    }
    void DeviceDone(const BatchDeviceResult& result) override {
        // The status says a read is over once it wrote its file back, or tried to.
        if (reading_ && !result.interrupted &&
            result.archive.outcome != ArchiveOutcome::BackupFailed) {
            SetStatus(kArchiveReadDoneText);
        }
        dialog_.AddResult(result);
        dialog_.DeviceProgress->setValue(dialog_.DeviceProgress->value() + 1);
        dialog_.BlockProgress->setValue(0);
    }
    bool StopRequested() override {
        QCoreApplication::processEvents();
        return dialog_.stopRequested_;
    }

  private:
    class DeviceRead final : public ReadListener {
      public:
        explicit DeviceRead(Listener& listener) : listener_(listener) {}
        void ReadingStarts(int blocks) override {
            listener_.reading_ = true;
            listener_.SetStatus(kArchiveReadingText);
            listener_.dialog_.BlockProgress->setRange(0, blocks);
            listener_.dialog_.BlockProgress->setValue(0);
        }
        void BlockAsked(int) override {
            QProgressBar* bar = listener_.dialog_.BlockProgress;
            bar->setValue(bar->value() + 1);
            // Paints the block and the log; input other than "Стоп" waits.
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }

      private:
        Listener& listener_;
    };

    void SetStatus(const std::string& text) { dialog_.StatusLabel->setText(Q(prefix_ + text)); }

    BatchReadDialog& dialog_;
    DeviceRead read_;
    std::string prefix_;
    bool reading_ = false;
};

BatchReadDialog::BatchReadDialog(TComPortClass& exchange, UiServices& services, QWidget* parent)
    : QDialog(parent), exchange_(exchange), services_(services) {
    setWindowTitle(Q(kTitle));
    setSizeGripEnabled(true);

    DevicesEdit = new QLineEdit(QStringLiteral("1-3"), this);
    DevicesEdit->setObjectName("DevicesEdit");
    DevicesEdit->setToolTip(Q("Номера от 1 до 31 через запятую, диапазоны через дефис: 1-3,5"));
    FolderEdit = new QLineEdit(this);
    FolderEdit->setObjectName("FolderEdit");
    FolderEdit->setToolTip(
        Q("Файл каждого устройства: device-NN.dat в этой папке; "
          "отсутствующие создаются"));
    BrowseButton = new QPushButton(Q("Обзор…"), this);
    BrowseButton->setObjectName("BrowseButton");

    auto* form = new QGridLayout;
    form->addWidget(new QLabel(Q("Устройства:"), this), 0, 0);
    form->addWidget(DevicesEdit, 0, 1, 1, 2);
    form->addWidget(new QLabel(Q("Папка:"), this), 1, 0);
    form->addWidget(FolderEdit, 1, 1);
    form->addWidget(BrowseButton, 1, 2);

    StatusLabel = new QLabel(this);
    StatusLabel->setObjectName("StatusLabel");
    BlockProgress = new QProgressBar(this);
    BlockProgress->setObjectName("BlockProgress");
    BlockProgress->setFormat(Q("блок %v из %m"));
    // Numbers only while something is being read.
    BlockProgress->setTextVisible(false);
    DeviceProgress = new QProgressBar(this);
    DeviceProgress->setObjectName("DeviceProgress");
    DeviceProgress->setFormat(Q("пройдено устройств: %v из %m"));
    DeviceProgress->setTextVisible(false);

    ResultTable = new QTableWidget(0, 3, this);
    ResultTable->setObjectName("ResultTable");
    ResultTable->setHorizontalHeaderLabels({Q("Устройство"), Q("Файл"), Q("Результат")});
    ResultTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ResultTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    ResultTable->verticalHeader()->hide();
    ResultTable->horizontalHeader()->setStretchLastSection(true);
    // The whole outcome is shown, on as many lines as it needs.
    ResultTable->setWordWrap(true);
    ResultTable->setColumnWidth(0, 90);
    ResultTable->setColumnWidth(1, 110);
    SummaryLabel = new QLabel(this);
    SummaryLabel->setObjectName("SummaryLabel");

    StartButton = new QPushButton(Q("Читать"), this);
    StartButton->setObjectName("StartButton");
    StartButton->setDefault(true);
    StopButton = new QPushButton(Q("Стоп"), this);
    StopButton->setObjectName("StopButton");
    CloseButton = new QPushButton(Q("Закрыть"), this);
    CloseButton->setObjectName("CloseButton");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(StartButton);
    buttons->addWidget(StopButton);
    buttons->addWidget(CloseButton);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(StatusLabel);
    layout->addWidget(BlockProgress);
    layout->addWidget(DeviceProgress);
    layout->addWidget(ResultTable, 1);
    layout->addWidget(SummaryLabel);
    layout->addLayout(buttons);
    resize(640, 380);

    connect(StartButton, &QPushButton::clicked, this,
            [this] { Guarded(services_.messages, [this] { StartClick(); }); });
    connect(StopButton, &QPushButton::clicked, this, &BatchReadDialog::StopClick);
    connect(CloseButton, &QPushButton::clicked, this, &BatchReadDialog::reject);
    connect(BrowseButton, &QPushButton::clicked, this,
            [this] { Guarded(services_.messages, [this] { BrowseClick(); }); });
    UpdateControls();
}

void BatchReadDialog::Warn(const std::string& text) {
    services_.messages.Show(text, kTitle, MessageIcon::Warning, MessageButtons::Ok);
}

void BatchReadDialog::BrowseClick() {
    const std::optional<std::string> folder =
        services_.fileDialog.ExecuteFolder("Папка файлов архива", FolderEdit->text().toStdString());
    if (folder) FolderEdit->setText(Q(*folder));
}

void BatchReadDialog::StartClick() {
    if (running_) return;
    if (!exchange_.Port().Connected()) {
        exchange_.ShowExchangeError(selectedDeviceIndex ? selectedDeviceIndex() : 0,
                                    kResultPortClosed);
        return;
    }
    const std::optional<std::vector<int>> devices =
        ParseDeviceList(DevicesEdit->text().trimmed().toStdString());
    if (!devices) {
        Warn(kWrongListText);
        DevicesEdit->setFocus();
        return;
    }
    const QString folderText = FolderEdit->text().trimmed();
    if (folderText.isEmpty()) {
        Warn(kNoFolderText);
        FolderEdit->setFocus();
        return;
    }
    std::string folder;
    const bool made = MakeBatchFolder(folderText.toStdString(), &folder);
    folder = QDir::toNativeSeparators(Q(folder)).toStdString();
    if (!made) {
        Warn(std::string(kFolderFailedText) + ": " + folder);
        return;
    }
    Run(*devices, folder);
}

void BatchReadDialog::Run(const std::vector<int>& devices, const std::string& folder) {
    const RunningCommand running(running_, stopRequested_, [this] { UpdateControls(); });

    ResultTable->setRowCount(0);
    SummaryLabel->clear();
    DeviceProgress->setRange(0, static_cast<int>(devices.size()));
    DeviceProgress->setValue(0);
    DeviceProgress->setTextVisible(true);
    BlockProgress->setValue(0);
    BlockProgress->setTextVisible(true);
    Listener listener(*this);
    const BatchReadResult result = BatchRead(exchange_, devices, folder, listener);
    // The command line's words as a sentence: "Прочитано устройств: 2 из 3.".
    QString summary = Q(BatchSummaryLine(result));
    summary[0] = summary[0].toUpper();
    if (result.stoppedBefore) {
        StatusLabel->setText(
            Q("Чтение остановлено перед устройством " + std::to_string(*result.stoppedBefore)));
    } else {
        StatusLabel->setText(Q("Чтение закончено"));
    }
    SummaryLabel->setText(summary + '.');
    BlockProgress->setTextVisible(false);
}

void BatchReadDialog::AddResult(const BatchDeviceResult& result) {
    const int row = ResultTable->rowCount();
    ResultTable->insertRow(row);
    // The folder is the same for every row: the file's name, its path in the tip.
    const QString path = QDir::toNativeSeparators(Q(result.path));
    auto* device = new QTableWidgetItem(QString::number(result.device));
    device->setTextAlignment(Qt::AlignCenter);
    ResultTable->setItem(row, 0, device);
    auto* file = new QTableWidgetItem(Q(BatchFileName(result.device)));
    file->setToolTip(path);
    ResultTable->setItem(row, 1, file);
    auto* outcome = new QTableWidgetItem(Q(BatchDeviceOutcome(result)));
    outcome->setToolTip(Q(BatchDeviceLine(result)));
    ResultTable->setItem(row, 2, outcome);
    ResultTable->resizeRowToContents(row);
    ResultTable->scrollToItem(outcome);
}

void BatchReadDialog::UpdateControls() {
    DevicesEdit->setEnabled(!running_);
    FolderEdit->setEnabled(!running_);
    BrowseButton->setEnabled(!running_);
    StartButton->setEnabled(!running_);
    StopButton->setEnabled(running_);
    CloseButton->setEnabled(!running_);
}

void BatchReadDialog::StopClick() { stopRequested_ = true; }

void BatchReadDialog::reject() {
    if (running_) {
        stopRequested_ = true;
        return;
    }
    QDialog::reject();
}

void BatchReadDialog::closeEvent(QCloseEvent* event) {
    if (running_) {
        stopRequested_ = true;
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}
