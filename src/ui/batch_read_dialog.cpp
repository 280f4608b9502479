/*
 * Checks a typed device list and folder, reads those devices in one batch and shows progress,
 * status and a table row for each device while it runs. StartClick validates the input and passes
 * Run to RunCommand; Run resets the widgets and calls BatchRead with a Listener on its own stack.
 * BatchRead's callbacks go through that listener, which moves the bars, sets the status text and
 * calls NextStep to let a stop through. The running and stop-asked states decide which buttons are
 * enabled and which texts may replace the "stopping" status. OfferFolder and OfferDevices prefill
 * the fields without overwriting what the user typed.
 */
#include "ui/batch_read_dialog.h"

#include <QDir>
#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>

#include "exchange/exchange_log.h"
#include "ui/guard.h"

namespace {

const char* const kTitle = "Чтение нескольких устройств";
const char* const kWrongListText =
    "Неверно задан список устройств.\nНомера от 1 до 31 через запятую, диапазоны через дефис: "
    "1-3,5";
const char* const kNoFolderText = "Не задана папка для файлов архива";
const char* const kFolderFailedText = "Папку не удается создать";
// What the bars count while a batch runs, and what they are for between runs.
const char* const kBlocksFormat = "блок %v из %m";
const char* const kDevicesFormat = "пройдено устройств: %v из %m";
const char* const kBlocksIdleText = "блоки читаемого устройства";
const char* const kTableEmptyText = "Здесь будет строка о каждом устройстве: его файл и результат";

QString Q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

// Each device's read shows its status and blocks here; at each block the
// windows paint and a click on "Стоп" is taken, which ends the read in hand
// at its next block and the batch before the next device.
class BatchReadDialog::Listener final : public BatchReadListener {
  public:
    // read_ gets a reference to this object before its construction has ended; DeviceRead only
    // stores it, so nothing is used too early.
    explicit Listener(BatchReadDialog& dialog) : dialog_(dialog), read_(*this) {}

    void DeviceStarting(int device, const std::string&) override {
        dialog_.HeadLog(
            ReadCommandTitle(device, std::string("порт ") + dialog_.exchange_.PortName));
    }
    // One DeviceRead serves the whole batch, so what belongs to a single device, its prefix and
    // reading_, has to be reset here before its read begins.
    ReadListener& DeviceListener(int device) override {
        prefix_ = "Устройство " + std::to_string(device) + ": ";
        reading_ = false;
        return read_;
    }
    void DeviceDone(const BatchDeviceResult& result) override {
        // The status says a read is over once it wrote its file back, or
        // tried to; a stop asked keeps saying so until the batch ends.
        if (reading_ && !result.interrupted &&
            result.archive.outcome != ArchiveOutcome::BackupFailed && !dialog_.StopAsked()) {
            SetStatus(kArchiveReadDoneText);
        }
        dialog_.AddResult(result);
        // Moves on whatever the result was, so the bar counts devices passed, not devices read
        // well. The block bar goes back to 0 but keeps the last device's range until ReadingStarts
        // sets the next one.
        dialog_.ui_.DeviceProgress->setValue(dialog_.ui_.DeviceProgress->value() + 1);
        dialog_.ui_.BlockProgress->setValue(0);
    }
    bool StopRequested() override { return dialog_.NextStep(); }

  private:
    class DeviceRead final : public ReadListener {
      public:
        explicit DeviceRead(Listener& listener) : listener_(listener) {}
        void ReadingStarts(int blocks) override {
            listener_.reading_ = true;
            if (!listener_.dialog_.StopAsked()) listener_.SetStatus(kArchiveReadingText);
            listener_.dialog_.ui_.BlockProgress->setRange(0, blocks);
            listener_.dialog_.ui_.BlockProgress->setValue(0);
        }
        // Counts calls rather than using the block number, so the bar advances by one per block in
        // whatever order they are asked. NextStep's answer is dropped here because StopRequested
        // asks for it again.
        void BlockAsked(int) override {
            QProgressBar* bar = listener_.dialog_.ui_.BlockProgress;
            bar->setValue(bar->value() + 1);
            listener_.dialog_.NextStep();
        }
        bool StopRequested() override { return listener_.dialog_.NextStep(); }

      private:
        Listener& listener_;
    };

    void SetStatus(const std::string& text) { dialog_.ui_.StatusLabel->setText(Q(prefix_ + text)); }

    BatchReadDialog& dialog_;
    DeviceRead read_;
    std::string prefix_;
    // True once ReadingStarts has come for the current device. A device that ends before that gets
    // no "read done" status.
    bool reading_ = false;
};

BatchReadDialog::BatchReadDialog(TComPortClass& exchange, UiServices& services,
                                 CommandRunner& runner, QWidget& owner)
    : CommandDialog(exchange, services, runner, owner) {
    ui_.setupUi(this);
    // Taken right after setupUi, so that the form's own text counts as an offer and the first
    // OfferDevices may replace it.
    offeredDevices_ = ui_.DevicesEdit->text();
    // The whole outcome is shown, on as many lines as it needs.
    ui_.ResultTable->setColumnWidth(0, 90);
    ui_.ResultTable->setColumnWidth(1, 110);
    // Until the first run the table says what it will hold.
    tableEmptyLabel_ = new QLabel(QString::fromUtf8(kTableEmptyText), ui_.ResultTable->viewport());
    tableEmptyLabel_->setObjectName("ResultTableEmptyLabel");
    tableEmptyLabel_->setAlignment(Qt::AlignCenter);
    tableEmptyLabel_->setWordWrap(true);
    tableEmptyLabel_->setEnabled(false);
    // The layout belongs to the viewport, so the label keeps filling the table's visible area when
    // the dialog is resized.
    auto* emptyLayout = new QVBoxLayout(ui_.ResultTable->viewport());
    emptyLayout->addWidget(tableEmptyLabel_);

    // Wraps a handler for connect. Both lambdas copy `this` and the member pointer, since the
    // connections outlive the constructor's locals.
    const auto guarded = [this](void (BatchReadDialog::*handler)()) {
        return [this, handler] {
            Guarded(services_.messages, [this, handler] { (this->*handler)(); });
        };
    };
    connect(ui_.StartButton, &QPushButton::clicked, this, guarded(&BatchReadDialog::StartClick));
    connect(ui_.StopButton, &QPushButton::clicked, this, &BatchReadDialog::StopClick);
    connect(ui_.CloseButton, &QPushButton::clicked, this, &BatchReadDialog::reject);
    connect(ui_.BrowseButton, &QPushButton::clicked, this, guarded(&BatchReadDialog::BrowseClick));
    UpdateControls();
}

// The first offer fills the field, and from then on the field is not empty, so later offers change
// nothing unless the user clears it.
void BatchReadDialog::OfferFolder(const std::string& folder) {
    if (ui_.FolderEdit->text().isEmpty()) ui_.FolderEdit->setText(Q(folder));
}

// The field's text is compared with the last offer: after "1-3" was offered, an edit to "1-4"
// makes later offers do nothing. An empty scan result keeps the list as it is. The new offer must
// be remembered, or the next one would look like a user's edit and be refused.
void BatchReadDialog::OfferDevices(const std::vector<int>& devices) {
    if (devices.empty() || ui_.DevicesEdit->text() != offeredDevices_) return;
    offeredDevices_ = Q(DeviceListText(devices));
    ui_.DevicesEdit->setText(offeredDevices_);
}

// Works on its own copy: sorted and without duplicates, each number is greater than the one
// before, so a run is a stretch of steps of exactly one. {8, 2, 1, 3, 2, 7} becomes {1, 2, 3, 7,
// 8} and then "1-3,7,8"; an empty list gives an empty text.
std::string DeviceListText(std::vector<int> devices) {
    std::sort(devices.begin(), devices.end());
    devices.erase(std::unique(devices.begin(), devices.end()), devices.end());
    std::string text;
    for (std::size_t i = 0; i < devices.size();) {
        std::size_t last = i;
        while (last + 1 < devices.size() && devices[last + 1] == devices[last] + 1) ++last;
        if (!text.empty()) text += ',';
        // At least three numbers from i to last. For a pair only the first is written and i moves
        // by one, so the second comes out alone on the next pass.
        if (last >= i + 2) {
            text += std::to_string(devices[i]) + '-' + std::to_string(devices[last]);
            i = last + 1;
        } else {
            text += std::to_string(devices[i]);
            ++i;
        }
    }
    return text;
}

void BatchReadDialog::Warn(const std::string& text) {
    services_.messages.Show(text, kTitle, MessageIcon::Warning, MessageButtons::Ok);
}

void BatchReadDialog::BrowseClick() {
    const std::optional<std::string> folder = services_.fileDialog.ExecuteFolder(
        "Папка файлов архива", ui_.FolderEdit->text().toStdString());
    if (folder) ui_.FolderEdit->setText(Q(*folder));
}

// The list is parsed before the folder is touched, so a wrong list never gets as far as
// MakeBatchFolder. Each refused field gets the focus after its warning.
void BatchReadDialog::StartClick() {
    if (Running() || !PortReady()) return;
    const QString list = ui_.DevicesEdit->text().trimmed();
    const std::optional<std::vector<int>> devices = ParseDeviceList(list.toStdString());
    if (!devices) {
        Warn(kWrongListText);
        ui_.DevicesEdit->setFocus();
        return;
    }
    const QString folderText = ui_.FolderEdit->text().trimmed();
    if (folderText.isEmpty()) {
        Warn(kNoFolderText);
        ui_.FolderEdit->setFocus();
        return;
    }
    std::string folder;
    const bool made = MakeBatchFolder(folderText.toStdString(), &folder);
    folder = QDir::toNativeSeparators(Q(folder)).toStdString();
    if (!made) {
        Warn(std::string(kFolderFailedText) + ": " + folder);
        return;
    }
    // The lambda borrows devices, list and folder from this frame, so it must not be run after
    // StartClick returns.
    RunCommand([&] {
        // The batch's own lines come before its devices' headings: what it reads where.
        HeadLog(BatchCommandTitle(std::string("порт ") + exchange_.PortName));
        NoteToObserver(exchange_.Observer(),
                       "устройства " + list.toStdString() + ", файлы в папке " + folder);
        Run(*devices, folder);
    });
}

// Clears what the previous run left before BatchRead starts, since the rows and the device bar are
// only added to during the batch. The listener is a local and lives exactly as long as the call
// that uses it.
void BatchReadDialog::Run(const std::vector<int>& devices, const std::string& folder) {
    ui_.ResultTable->setRowCount(0);
    tableEmptyLabel_->hide();
    ui_.SummaryLabel->clear();
    ui_.StatusLabel->clear();
    ui_.DeviceProgress->setRange(0, static_cast<int>(devices.size()));
    ui_.DeviceProgress->setValue(0);
    ui_.DeviceProgress->setFormat(QString::fromUtf8(kDevicesFormat));
    ui_.BlockProgress->setValue(0);
    ui_.BlockProgress->setFormat(QString::fromUtf8(kBlocksFormat));
    Listener listener(*this);
    const BatchReadResult result = BatchRead(exchange_, devices, folder, listener);
    ui_.StatusLabel->setText(Q(BatchEndText(result)));
    // The command line's words as a sentence: "Прочитано устройств: 2 из 3.".
    ui_.SummaryLabel->setText(Q(BatchSummaryLine(result)) + '.');
    ui_.BlockProgress->setFormat(QString::fromUtf8(kBlocksIdleText));
}

void BatchReadDialog::AddResult(const BatchDeviceResult& result) {
    QTableWidget* table = ui_.ResultTable;
    // The row count before the insertion is the index of the new last row. The table takes
    // ownership of the items given to setItem.
    const int row = table->rowCount();
    table->insertRow(row);
    // The folder is the same for every row: the file's name, its path in the tip.
    const QString path = QDir::toNativeSeparators(Q(result.path));
    auto* device = new QTableWidgetItem(QString::number(result.device));
    device->setTextAlignment(Qt::AlignCenter);
    table->setItem(row, 0, device);
    auto* file = new QTableWidgetItem(Q(BatchFileName(result.device)));
    file->setToolTip(path);
    table->setItem(row, 1, file);
    auto* outcome = new QTableWidgetItem(Q(BatchDeviceOutcome(result)));
    outcome->setToolTip(Q(BatchDeviceLine(result)));
    table->setItem(row, 2, outcome);
    // Only after the texts are set, since the height depends on how the outcome wraps; then the
    // newest row is brought into view.
    table->resizeRowToContents(row);
    table->scrollToItem(outcome);
}

void BatchReadDialog::UpdateControls() {
    const bool running = Running();
    ui_.DevicesEdit->setEnabled(!running);
    ui_.FolderEdit->setEnabled(!running);
    ui_.BrowseButton->setEnabled(!running);
    ui_.StartButton->setEnabled(!running);
    ui_.StopButton->setEnabled(running && !StopAsked());
    ui_.CloseButton->setEnabled(!running);
}

// Stays visible until the batch ends: ReadingStarts and DeviceDone check StopAsked before writing
// a status, and Run then replaces it with the end text.
void BatchReadDialog::ShowStopping() { ui_.StatusLabel->setText(Q(kStoppingText)); }
