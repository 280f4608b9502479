// The batch read of the menu "Файл": the real dialog on the offscreen
// platform, the real serial code over a pseudo-terminal against the device
// simulator, real files. Only the answers to the boxes are scripted.
#include "archive/batch_read.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "sim/archive.h"
#include "simulator_ui_test.h"
#include "support/sim_replies.h"
#include "ui/batch_read_dialog.h"
#include "ui/device_scan_dialog.h"
#include "ui/exchange_log_window.h"
#include "ui/form1.h"

namespace {

using Row = std::vector<std::string>;

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
// string, so a caller sees the failure through its own check on the text.
std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The dialog's controls, by their names.
template <typename Widget>
Widget* Control(QWidget* dialog, const char* name) {
    // The search goes by widget type and object name together, so renaming a control in the dialog
    // or changing its class gives null here. EXPECT records that as a failure but does not end the
    // test, and the null is still returned.
    auto* widget = dialog->findChild<Widget*>(name);
    EXPECT_NE(widget, nullptr) << name;
    return widget;
}
QLineEdit* Edit(QWidget* dialog, const char* name) { return Control<QLineEdit>(dialog, name); }
QPushButton* Button(QWidget* dialog, const char* name) {
    return Control<QPushButton>(dialog, name);
}
QLabel* Label(QWidget* dialog, const char* name) { return Control<QLabel>(dialog, name); }
// The tests rely on three columns: 0 is the device number, 1 the file name, 2 the outcome, whose
// tool tip holds the full line.
QTableWidget* Table(QWidget* dialog) { return Control<QTableWidget>(dialog, "ResultTable"); }
QProgressBar* Bar(QWidget* dialog, const char* name) { return Control<QProgressBar>(dialog, name); }

// Copies the table into plain strings, so the result stays valid after the dialog closes or fills
// the table again.
std::vector<Row> Rows(const QTableWidget* table) {
    std::vector<Row> rows;
    for (int row = 0; row < table->rowCount(); ++row) {
        Row cells;
        for (int column = 0; column < table->columnCount(); ++column) {
            // The text is taken through the cell's item, so the dialog must set an item in every
            // cell of a row, even where there is nothing to say.
            cells.push_back(table->item(row, column)->text().toStdString());
        }
        rows.push_back(cells);
    }
    return rows;
}

// ---------------------------------------------------------------- menu and input

class BatchMenuTest : public UiTest {};

TEST_F(BatchMenuTest, ComesAfterTheItemsOfTheFileMenu) {
    const QList<QAction*> items = Form1->N1File->actions();
    // An ASSERT, not an EXPECT: the indexing below needs at least four items. More may follow,
    // since only the first four places are fixed.
    ASSERT_GE(items.size(), 4);
    EXPECT_EQ(items[0], Form1->AOpenFile);
    EXPECT_EQ(items[1], Form1->AClose);
    EXPECT_EQ(items[2], Form1->AViewArchive);
    EXPECT_EQ(items[3]->text(), "Чтение нескольких устройств…");
    EXPECT_EQ(items[3], Form1->ABatchRead);
}

TEST_F(BatchMenuTest, AClosedPortIsReportedAndNothingIsRead) {
    BatchReadDialog* batch = Form1->BatchDialog();
    // The folder must not exist beforehand, as the last check takes its absence as the sign that
    // the run was refused before anything was created on disk.
    const std::string folder = (std::filesystem::temp_directory_path() / "orbi3-unused").string();
    // The step is queued before the trigger because it has to run while the dialog is open. Its
    // reject() closes the dialog and lets the trigger return.
    driver.Then(batch, [&](QDialog& dialog) {
        Edit(batch, "FolderEdit")->setText(QString::fromStdString(folder));
        QTest::mouseClick(Button(batch, "StartButton"), Qt::LeftButton);
        EXPECT_EQ(Table(batch)->rowCount(), 0);
        EXPECT_TRUE(dialog.isVisible());
        dialog.reject();
    });
    Form1->ABatchRead->trigger();
    ASSERT_TRUE(driver.AllStepsRun());
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{"Не выбран COM-порт."});
    EXPECT_FALSE(std::filesystem::exists(folder));
}

// Before the first run every empty box says what goes into it.
TEST_F(BatchMenuTest, TheEmptyBoxesSayWhatGoesInThemBeforeTheFirstRun) {
    BatchReadDialog* batch = Form1->BatchDialog();
    driver.Then(batch, [&](QDialog& dialog) {
        // The box opens with an example list in it, and a placeholder is seen only in an empty
        // box.
        Edit(batch, "DevicesEdit")->clear();
        EXPECT_EQ(Edit(batch, "DevicesEdit")->placeholderText(),
                  "номера через запятую, диапазоны через дефис: 1-3,5");
        EXPECT_TRUE(Edit(batch, "FolderEdit")->text().isEmpty());
        EXPECT_EQ(Edit(batch, "FolderEdit")->placeholderText(),
                  "папка для файлов device-01.dat, device-02.dat…");
        EXPECT_EQ(Label(batch, "StatusLabel")->text(),
                  "Задайте устройства и папку и нажмите «Читать»");
        // text() gives the words whether or not the bar draws them, so visibility is checked on
        // its own.
        for (const char* name : {"BlockProgress", "DeviceProgress"}) {
            EXPECT_TRUE(Bar(batch, name)->isTextVisible()) << name;
        }
        EXPECT_EQ(Bar(batch, "BlockProgress")->text(), "блоки читаемого устройства");
        EXPECT_EQ(Bar(batch, "DeviceProgress")->text(), "пройденные устройства");
        EXPECT_EQ(Table(batch)->rowCount(), 0);
        QLabel* empty = Label(batch, "ResultTableEmptyLabel");
        ASSERT_NE(empty, nullptr);
        // isVisible() is true only while the dialog itself is shown, so this has to be asked
        // inside the step.
        EXPECT_TRUE(empty->isVisible());
        EXPECT_EQ(empty->text(), "Здесь будет строка о каждом устройстве: его файл и результат");
        dialog.reject();
    });
    Form1->ABatchRead->trigger();
    ASSERT_TRUE(driver.AllStepsRun());
}

// ---------------------------------------------------------------- over the simulator

class BatchOverPty : public SimulatorUiTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        // Devices 1 and 3 are put on the bus before the simulator starts; number 2 is left out on
        // purpose, to be the one that never answers. The pointers are kept so that tests can plant
        // faults and count requests.
        device1_ = &simulator_.GetBus().AddDevice(1, archive1_);
        device3_ = &simulator_.GetBus().AddDevice(3, archive3_);
        StartSimulator();
        OpenSimulatorPort();
        // A device that is not there costs the whole budget of repeats:
        // short time-outs keep that brief, and still far above a reply's time.
        Form1->ComPort1.Timeouts.ReadTotalMultiplier = 0;
        // With the multiplier at 0 this constant is the whole read time-out, however many bytes a
        // reply has.
        Form1->ComPort1.Timeouts.ReadTotalConstant = 300;
    }

    // Runs the dialog with `devices` into `folder` and keeps what it showed.
    void RunBatch(const std::string& devices, const std::string& folder) {
        BatchReadDialog* batch = Form1->BatchDialog();
        // Everything is read straight after the click, which works because the click returns only
        // when the batch has ended, by itself or by a stop. A test that must act during the run
        // connects to a signal before calling this.
        driver.Then(batch, [&, batch](QDialog& dialog) {
            Edit(batch, "DevicesEdit")->setText(QString::fromStdString(devices));
            Edit(batch, "FolderEdit")->setText(QString::fromStdString(folder));
            QTest::mouseClick(Button(batch, "StartButton"), Qt::LeftButton);
            rows_ = Rows(Table(batch));
            // The tips are appended one by one, so those of an earlier run in the same test have
            // to go first; the other members are simply overwritten.
            tips_.clear();
            for (int row = 0; row < Table(batch)->rowCount(); ++row) {
                tips_.push_back(Table(batch)->item(row, 2)->toolTip().toStdString());
            }
            summary_ = Label(batch, "SummaryLabel")->text().toStdString();
            status_ = Label(batch, "StatusLabel")->text().toStdString();
            devicesDone_ = Bar(batch, "DeviceProgress")->value();
            dialog.reject();
        });
        Form1->ABatchRead->trigger();
        // A failed ASSERT leaves only this helper, not the test that called it, which then goes on
        // with whatever the members hold.
        ASSERT_TRUE(driver.AllStepsRun());
    }

    // Each archive serves twice: as what the simulated device sends and as what the file read from
    // it is compared with.
    const sim::Archive archive1_ = sim::GenerateArchive(31);
    const sim::Archive archive3_ = sim::GenerateArchive(33);
    sim::Device* device1_ = nullptr;
    sim::Device* device3_ = nullptr;
    // From here on the members hold what the dialog showed in the latest run, copied before it was
    // closed.
    std::vector<Row> rows_;
    std::vector<std::string> tips_;
    std::string summary_;
    std::string status_;
    int devicesDone_ = 0;
};

TEST_F(BatchOverPty, ReadsThePresentDevicesAndReportsTheAbsentOne) {
    const std::string folder = FilePath("участок");
    RunBatch("1-3", folder);

    const std::string port = simulator_.PortPath();
    const std::string file1 = folder + "/device-01.dat";
    const std::string file3 = folder + "/device-03.dat";
    // The row count is asserted first because the checks below index the rows directly.
    ASSERT_EQ(rows_.size(), 3u);
    EXPECT_EQ(rows_[0][0], "1");
    EXPECT_EQ(rows_[0][1], "device-01.dat");
    // rfind with position 0 can match only at the start, so a result of 0 means "begins with". The
    // text after "с " is left unchecked here.
    EXPECT_EQ(
        rows_[0][2].rfind("файл создан; Закончено чтение архива; Добавлено записей: 1020, с ", 0),
        0u)
        << rows_[0][2];
    // The outcome joins its steps with "; " in the order they happened. The file is created before
    // the device is asked, so a device that gives no data leaves a new file to be removed again.
    EXPECT_EQ(rows_[1],
              (Row{"2", "device-02.dat",
                   "файл создан; ошибка: устройство 2 " + port +
                       " не отвечает на запрос; файл удален: в него ничего не прочитано"}));
    EXPECT_EQ(rows_[2][1], "device-03.dat");
    // The full line, as the command line prints it, is the outcome's tip.
    EXPECT_EQ(tips_[1], "устройство 2 → " + folder + "/device-02.dat: " + rows_[1][2]);
    EXPECT_EQ(
        rows_[2][2].rfind("файл создан; Закончено чтение архива; Добавлено записей: 1020, с ", 0),
        0u)
        << rows_[2][2];
    // The summary counts only the devices read with success, while the bar below counts those
    // passed, failed ones too: 2 of 3 here against 3.
    EXPECT_EQ(summary_, "Прочитано устройств: 2 из 3.");
    EXPECT_EQ(status_, "Чтение закончено");
    EXPECT_EQ(devicesDone_, 3);

    EXPECT_TRUE(sim_test::HoldsWholeArchive(file1, archive1_));
    EXPECT_TRUE(sim_test::HoldsWholeArchive(file3, archive3_));
    EXPECT_FALSE(std::filesystem::exists(folder + "/device-02.dat"));
    // Nothing in boxes: every failure is in the table.
    EXPECT_TRUE(messages.Shown().empty());
    // The log heads each device's read.
    const QString log = Form1->LogWindow()->LogText->toPlainText();
    // Device 2 is in the list as well: the heading is written even when no answer follows.
    for (const int device : {1, 2, 3}) {
        EXPECT_TRUE(log.contains(QString::fromStdString("Чтение архива, устройство " +
                                                        std::to_string(device) + ", порт " + port)))
            << device;
    }

    // Again: each file takes only what is new, which is nothing, after one block.
    device1_->ResetCounters();
    // The same folder is used, so both files are already there; that is why the outcome below no
    // longer begins with "файл создан".
    RunBatch("1,3", folder);
    ASSERT_EQ(rows_.size(), 2u);
    EXPECT_EQ(rows_[0][2], "Закончено чтение архива; Добавлено записей: 0");
    EXPECT_EQ(device1_->RequestedBlocks(), std::vector<int>{1});
    EXPECT_EQ(summary_, "Прочитано устройств: 2 из 2.");
}

// A cable pulled at block 20 of the first device: its new file keeps the
// 19 blocks read, its row says where the read stopped, and the device after
// it is not read.
TEST_F(BatchOverPty, APulledCableAtBlock20KeepsTheNineteenBlocksRead) {
    const std::string folder = FilePath("участок");
    // The fault has to be in place before the run. The device answers blocks 1 to 19 and hangs up
    // at the 20th.
    device1_->SetBlockFault(20, sim::Fault::HangUp());
    RunBatch("1,3", folder);

    const std::string port = simulator_.PortPath();
    ASSERT_EQ(rows_.size(), 2u);
    // 304 records is 19 blocks of 16. The text stops after "с " because what follows is not
    // compared.
    const std::string start = "файл создан; ошибка: Чтение из порта " + port +
                              ": устройство отключено (ошибка 5); чтение прервано на блоке 20 из "
                              "64 (прочитано блоков: 19); Добавлено записей: 304, с ";
    // Comparing the cut text by value, and not through rfind, makes a failure print both strings.
    EXPECT_EQ(rows_[0][2].substr(0, start.size()), start) << rows_[0][2];
    // The lost port ends the batch, yet the device still gets a row with the reason. A user's stop
    // differs: devices not begun get no row.
    EXPECT_EQ(rows_[1], (Row{"3", "device-03.dat", "не прочитано: COM-порт отключен"}));
    EXPECT_TRUE(sim_test::HoldsBlocksBefore(folder + "/device-01.dat", archive1_, 20));
    EXPECT_FALSE(std::filesystem::exists(folder + "/device-03.dat"));
    // Not one valid request reached device 3, so its row comes from the batch itself and not from
    // a failed attempt to read.
    EXPECT_EQ(device3_->ValidRequests(), 0);
}

// A device whose file fails is shown with the file's reason, not only the
// short words of the box; the others are read, and the table is no longer
// empty.
TEST_F(BatchOverPty, AFileThatFailsIsShownWithItsReason) {
    const std::string folder = FilePath("участок");
    // Where device 1's file should be stands a folder.
    std::filesystem::create_directories(folder + "/device-01.dat");
    BatchReadDialog* batch = Form1->BatchDialog();
    // Starts as true, the opposite of what is expected, so the last check cannot pass if the step
    // never sets it.
    bool emptyLabelShown = true;
    // RunBatch is not used because the label's visibility must be taken before the dialog is
    // closed.
    driver.Then(batch, [&, batch](QDialog& dialog) {
        Edit(batch, "DevicesEdit")->setText("1,3");
        Edit(batch, "FolderEdit")->setText(QString::fromStdString(folder));
        QTest::mouseClick(Button(batch, "StartButton"), Qt::LeftButton);
        rows_ = Rows(Table(batch));
        emptyLabelShown = Label(batch, "ResultTableEmptyLabel")->isVisible();
        dialog.reject();
    });
    Form1->ABatchRead->trigger();
    ASSERT_TRUE(driver.AllStepsRun());

    ASSERT_EQ(rows_.size(), 2u);
    // No "файл создан" here: the open failed before any file came to be.
    EXPECT_EQ(rows_[0], (Row{"1", "device-01.dat",
                             "ошибка: Файл архива не удается открыть: это папка, а не файл"}));
    EXPECT_EQ(rows_[1][2].rfind("файл создан; Закончено чтение архива; ", 0), 0u) << rows_[1][2];
    EXPECT_FALSE(emptyLabelShown);
    // The folder found in the file's place must survive. Only a file the batch has created itself
    // is removed after a failure.
    EXPECT_TRUE(std::filesystem::is_directory(folder + "/device-01.dat"));
}

TEST_F(BatchOverPty, StopEndsTheBatchBeforeTheNextDevice) {
    BatchReadDialog* batch = Form1->BatchDialog();
    // The user presses "Стоп" once the first device is done.
    QObject::connect(Bar(batch, "DeviceProgress"), &QProgressBar::valueChanged, batch,
                     [batch](int value) {
                         if (value == 1)
                             QTest::mouseClick(Button(batch, "StopButton"), Qt::LeftButton);
                     });
    const std::string folder = FilePath("stopped");
    RunBatch("1,3", folder);

    ASSERT_EQ(rows_.size(), 1u);
    EXPECT_EQ(rows_[0][0], "1");
    EXPECT_EQ(status_, "Чтение остановлено перед устройством 3");
    // The total is the number of devices asked for, not of rows: one row is shown, but the summary
    // says 1 of 2.
    EXPECT_EQ(summary_, "Прочитано устройств: 1 из 2.");
    EXPECT_EQ(device3_->ValidRequests(), 0);
    EXPECT_FALSE(std::filesystem::exists(folder + "/device-03.dat"));
}

// The ways a user stops a running batch: each ends the running device's
// read at its next block, says so at once and takes no second stop.
struct StopWay {
    const char* name;
    // A plain function pointer, so the lambdas in the table below may capture nothing; the dialog
    // comes in as the argument.
    void (*stop)(BatchReadDialog& dialog);
};

const StopWay kStopWays[] = {
    {"Стоп",
     [](BatchReadDialog& dialog) {
         QTest::mouseClick(Button(&dialog, "StopButton"), Qt::LeftButton);
     }},
    {"Esc", [](BatchReadDialog& dialog) { QTest::keyClick(&dialog, Qt::Key_Escape); }},
    {"close box", [](BatchReadDialog& dialog) { CloseBox(dialog); }},
};

TEST_F(BatchOverPty, AStopEndsTheRunningReadAtTheNextBlockAndTheFileKeepsWhatWasRead) {
    for (const StopWay& way : kStopWays) {
        SCOPED_TRACE(way.name);
        // All the ways run in one test against the same two devices, so the counters start anew
        // for each.
        device1_->ResetCounters();
        device3_->ResetCounters();
        BatchReadDialog* batch = Form1->BatchDialog();
        QString statusAtOnce;
        // Both flags start opposite to the expected values, so a slot that never ran shows up as a
        // failure.
        bool stopEnabledAfter = true;
        bool visibleAfter = false;
        // The user stops while block 5 of device 1 is asked for.
        const QMetaObject::Connection connection = QObject::connect(
            Bar(batch, "BlockProgress"), &QProgressBar::valueChanged, batch, [&](int value) {
                // Only the first time the bar reaches 5 counts. The status text doubles as the
                // mark that the stop was already made.
                if (value != 5 || !statusAtOnce.isEmpty()) return;
                way.stop(*batch);
                statusAtOnce = Label(batch, "StatusLabel")->text();
                stopEnabledAfter = Button(batch, "StopButton")->isEnabled();
                visibleAfter = batch->isVisible();
            });
        // The pointer difference is the index of the way: 0, 1 or 2, giving folders ending in
        // "-0", "-1" and "-2". A fresh folder makes each run create its file and begin at block 1;
        // a shared one would hold the records of the run before.
        const std::string folder = FilePath("stop") + "-" + std::to_string(&way - kStopWays);
        RunBatch("1,3", folder);
        // The slot refers to locals of this pass, and the dialog outlives them. Left connected, it
        // would also fire in the next pass.
        QObject::disconnect(connection);

        EXPECT_EQ(statusAtOnce.toStdString(), "Останавливается…");
        EXPECT_FALSE(stopEnabledAfter);
        EXPECT_TRUE(visibleAfter) << "a stop leaves the dialog open";
        // Blocks 1 to 5 were read; none after, and device 3 was not asked.
        EXPECT_EQ(device1_->RequestedBlocks(), (std::vector<int>{1, 2, 3, 4, 5}));
        EXPECT_EQ(device3_->ValidRequests(), 0);
        ASSERT_EQ(rows_.size(), 1u);
        EXPECT_EQ(
            rows_[0][2].rfind("файл создан; Чтение архива остановлено; Добавлено записей: ", 0), 0u)
            << rows_[0][2];
        // "на устройстве" means the read itself was cut short, "перед устройством" that the stop
        // fell between devices. A device cut short is not counted as read, hence 0 of 2.
        EXPECT_EQ(status_, "Чтение остановлено на устройстве 1");
        EXPECT_EQ(summary_, "Прочитано устройств: 0 из 2.");
        EXPECT_TRUE(std::filesystem::exists(folder + "/device-01.dat"));
        EXPECT_FALSE(std::filesystem::exists(folder + "/device-03.dat"));
        EXPECT_TRUE(messages.Shown().empty());
    }
}

TEST_F(BatchOverPty, AStopIsTakenAtOnceWhileADeviceThatIsNotThereIsAskedAgain) {
    BatchReadDialog* batch = Form1->BatchDialog();
    // The log serves as the clock of this test: an absent device moves no block bar, but each
    // request and repeat adds a line.
    QPlainTextEdit* log = Form1->LogWindow()->LogText;
    bool posted = false;
    QString statusAtRepeat;
    bool stopEnabledAtRepeat = true;
    // The click comes once the first request to device 2 has begun, as the user's does.
    QObject::connect(log, &QPlainTextEdit::blockCountChanged, batch, [&] {
        if (posted || !log->document()->lastBlock().text().contains("очистка буферов")) return;
        posted = true;
        // A zero timer leaves the click to the event loop instead of making it inside the log's
        // signal. It can arrive only if the batch handles events while it waits for an answer.
        QTimer::singleShot(
            0, batch, [batch] { QTest::mouseClick(Button(batch, "StopButton"), Qt::LeftButton); });
    });
    // The request is repeated, for it gets no answer: the stop shows by then.
    QObject::connect(log, &QPlainTextEdit::blockCountChanged, batch, [&] {
        // Only the first repeat is looked at; a stop that shows later than that would be too late.
        if (!statusAtRepeat.isEmpty()) return;
        if (!log->document()->lastBlock().text().contains("повтор после")) return;
        statusAtRepeat = Label(batch, "StatusLabel")->text();
        stopEnabledAtRepeat = Button(batch, "StopButton")->isEnabled();
    });
    // The list is read in the order written, so the absent device 2 comes first and device 1 must
    // never be asked.
    RunBatch("2,1", FilePath("absent"));

    EXPECT_EQ(statusAtRepeat.toStdString(), "Останавливается…");
    EXPECT_FALSE(stopEnabledAtRepeat);
    ASSERT_EQ(rows_.size(), 1u);
    EXPECT_EQ(rows_[0][0], "2");
    // Device 2 got its row, so the stop is reported as falling before the next device, not on this
    // one.
    EXPECT_EQ(status_, "Чтение остановлено перед устройством 1");
    EXPECT_EQ(device1_->ValidRequests(), 0);
}

TEST_F(BatchOverPty, TheLogHeadsTheBatchAndTellsItsRemovedFilesAndItsStop) {
    BatchReadDialog* batch = Form1->BatchDialog();
    const std::string folder = FilePath("журнал");
    // This run goes to its end. The stop is connected only afterwards, or block 3 of device 1
    // would have ended this run too.
    RunBatch("2,1", folder);
    // Device 3 is stopped at its block 3, before device 2's turn.
    QObject::connect(Bar(batch, "BlockProgress"), &QProgressBar::valueChanged, batch,
                     [batch](int value) {
                         if (value == 3) {
                             QTest::mouseClick(Button(batch, "StopButton"), Qt::LeftButton);
                         }
                     });
    RunBatch("3,2", folder);

    const QStringList lines = Form1->LogWindow()->LogText->toPlainText().split('\n');
    // Gives the first line at or after `from` that holds the text, or -1. Each search below starts
    // at the line found before it, which is how the order of the entries is checked.
    const auto indexOf = [&](const std::string& text, int from = 0) {
        for (int i = from; i < lines.size(); ++i) {
            if (lines[i].contains(QString::fromStdString(text))) return i;
        }
        return -1;
    };
    const std::string port = simulator_.PortPath();
    const int first = indexOf("Чтение нескольких устройств, порт " + port);
    ASSERT_GE(first, 0);
    EXPECT_TRUE(lines[first].startsWith("--- "));
    // The line right under the heading carries the time 0.000 and the list as it was typed, "2,1",
    // not sorted.
    EXPECT_EQ(lines[first + 1].toStdString(),
              "     0.000   устройства 2,1, файлы в папке " + folder);
    const int device2 = indexOf("Чтение архива, устройство 2, порт " + port, first);
    const int removed =
        indexOf("файл удален: в него ничего не прочитано: " + folder + "/device-02.dat", device2);
    const int device1 = indexOf("Чтение архива, устройство 1, порт " + port, device2);
    EXPECT_LT(device2, removed);
    EXPECT_LT(removed, device1);

    // The search starts after the first run's last heading, so that only the second batch can
    // match.
    const int second = indexOf("устройства 3,2, файлы в папке " + folder, device1);
    ASSERT_GT(second, device1);
    const int device3 = indexOf("Чтение архива, устройство 3, порт " + port, second);
    const int stopped = indexOf("чтение остановлено по запросу, прочитано блоков: 3", device3);
    const int stoppedBefore =
        indexOf("чтение нескольких устройств остановлено перед устройством 2", stopped);
    EXPECT_GT(device3, second);
    EXPECT_GT(stopped, device3);
    EXPECT_GT(stoppedBefore, stopped);
    // The first run has a heading for device 2, so the search must begin at the second batch to
    // show that it never got to that device.
    EXPECT_EQ(indexOf("Чтение архива, устройство 2", second), -1);
}

TEST_F(BatchOverPty, TheLogCanBeSavedWhileABatchRuns) {
    Form1->AExchangeLog->trigger();
    ExchangeLogWindow* log = Form1->LogWindow();
    // The click below goes to the native window, so the log has to be on screen before the batch
    // starts.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(log));
    BatchReadDialog* batch = Form1->BatchDialog();
    const std::string saved = FilePath("во-время.txt");
    // The answer to the file dialog is set beforehand, because the dialog opens in the middle of
    // the run.
    files.Choose(saved);
    bool clicked = false;
    // Clicked as the window system delivers it, so that a modal dialog
    // would keep it from the log.
    QObject::connect(
        Bar(batch, "BlockProgress"), &QProgressBar::valueChanged, batch, [&](int value) {
            if (value != 10 || clicked) return;
            // Set before the click: handling the click may let the batch move on and bring this
            // slot back.
            clicked = true;
            // A click on a window needs the window's coordinates, so the button's centre is
            // converted from its own.
            const QPoint at = log->SaveButton->mapTo(log, log->SaveButton->rect().center());
            QTest::mouseClick(log->windowHandle(), Qt::LeftButton, {}, at);
        });
    RunBatch("1", FilePath("saved-during"));

    ASSERT_TRUE(clicked);
    EXPECT_EQ(files.Titles(), std::vector<std::string>{"Сохранение журнала обмена"});
    const QString text = QString::fromStdString(FileText(saved));
    EXPECT_TRUE(text.contains("Чтение нескольких устройств, порт "))
        << text.left(300).toStdString();
    EXPECT_TRUE(text.contains("Чтение архива, устройство 1"));
    // The batch went on to its end.
    ASSERT_EQ(rows_.size(), 1u);
    EXPECT_EQ(summary_, "Прочитано устройств: 1 из 1.");
}

TEST_F(BatchOverPty, NoOtherCommandRunsWhileABatchRuns) {
    BatchReadDialog* batch = Form1->BatchDialog();
    bool tried = false;
    QObject::connect(Bar(batch, "BlockProgress"), &QProgressBar::valueChanged, batch,
                     [&](int value) {
                         if (value != 2 || tried) return;
                         tried = true;
                         // The flag is checked both ways: set while the batch reads, and cleared
                         // again once it has ended.
                         EXPECT_TRUE(Form1->CommandRunning());
                         // Reached however: a second command is refused.
                         Form1->CreatFileClick(Form1->AOpenFile);
                         Form1->Button2Click(Form1->Button2);
                     });
    RunBatch("1", FilePath("one"));
    ASSERT_TRUE(tried);
    // The refusal is silent: the file command did not get as far as its dialog, and no box was
    // shown.
    EXPECT_TRUE(files.Titles().empty());
    EXPECT_TRUE(messages.Shown().empty());
    EXPECT_FALSE(Form1->CommandRunning());
    EXPECT_EQ(summary_, "Прочитано устройств: 1 из 1.");
}

TEST_F(BatchOverPty, AWrongDeviceListIsRefused) {
    // In turn: nothing, a number below the range, a repeat, a range running backwards, a number
    // above 31, and a wrong separator.
    for (const char* list : {"", "0", "1,1", "3-1", "32", "1;2"}) {
        SCOPED_TRACE(list);
        // The messages would pile up from list to list, and exactly one is expected for each.
        messages.Clear();
        RunBatch(list, FilePath("f"));
        EXPECT_TRUE(rows_.empty());
        ASSERT_EQ(messages.Shown().size(), 1u);
        EXPECT_EQ(messages.Shown()[0].caption, "Чтение нескольких устройств");
        EXPECT_EQ(messages.Shown()[0].text.rfind("Неверно задан список устройств.", 0), 0u);
    }
    // Checked after the whole loop, so none of the refused lists led to a request, not even "1,1"
    // or "1;2", which begin with a device that is present.
    EXPECT_EQ(device1_->ValidRequests(), 0);
}

// The devices a scan found are what the batch offers next, until the
// user writes a list of their own.
TEST_F(BatchOverPty, OffersTheDevicesTheLastScanFound) {
    DeviceScanDialog* scan = Form1->ScanDialog();
    scan->SetReactionMs(1000);
    const auto runScan = [&] {
        driver.Then(scan, [&](QDialog& dialog) {
            // The upper end of 5 takes in devices 1 and 3, the two that answer.
            scan->ToBox->setValue(5);
            QTest::mouseClick(scan->StartButton, Qt::LeftButton);
            dialog.reject();
        });
        Form1->AScanDevices->trigger();
        ASSERT_TRUE(driver.AllStepsRun());
    };
    BatchReadDialog* batch = Form1->BatchDialog();
    QString offered;
    const auto openBatch = [&](const char* typed) {
        // Takes the list as offered before typing a new one. With null the box is left alone, so
        // the dialog has no user's list to remember.
        driver.Then(batch, [&, typed](QDialog& dialog) {
            offered = Edit(batch, "DevicesEdit")->text();
            if (typed != nullptr) Edit(batch, "DevicesEdit")->setText(typed);
            dialog.reject();
        });
        Form1->ABatchRead->trigger();
        ASSERT_TRUE(driver.AllStepsRun());
    };

    openBatch(nullptr);
    EXPECT_EQ(offered, "1-3");  // no scan yet: the form's example
    runScan();
    // The list is typed and the dialog rejected without a start, which is already enough for it to
    // count as the user's own.
    openBatch("2,4");
    EXPECT_EQ(offered, "1,3");
    // This scan finds 1 and 3 again, which would be offered if a scan could replace a typed list.
    runScan();
    openBatch(nullptr);
    EXPECT_EQ(offered, "2,4");  // the user's own list stays
}

struct DeviceListCase {
    // May be unsorted and hold repeats, as in {9, 3, 2, 1, 3}.
    std::vector<int> devices;
    const char* text;
};

class DeviceListTextTest : public ::testing::TestWithParam<DeviceListCase> {};

TEST_P(DeviceListTextTest, GivesRangesForRunsAndParsesBack) {
    const DeviceListCase& c = GetParam();
    // Three or more numbers in a row become a range, but two stay apart: 1, 2, 3, 5, 7, 8 gives
    // "1-3,5,7,8", not "7-8".
    EXPECT_EQ(DeviceListText(c.devices), c.text);
    std::vector<int> sorted = c.devices;
    std::sort(sorted.begin(), sorted.end());
    // std::unique drops only neighbouring repeats, so the sort has to come first: {9, 3, 2, 1, 3}
    // becomes {1, 2, 3, 3, 9} and then {1, 2, 3, 9}, which is what parsing "1-3,9" must give.
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    EXPECT_EQ(ParseDeviceList(c.text), sorted);
}

// The cases cover a single number, a pair, runs mixed with gaps, unsorted input with a repeat, and
// the full span of 1 to 31.
INSTANTIATE_TEST_SUITE_P(Lists, DeviceListTextTest,
                         ::testing::Values(DeviceListCase{{5}, "5"}, DeviceListCase{{1, 2}, "1,2"},
                                           DeviceListCase{{1, 2, 3, 5, 7, 8}, "1-3,5,7,8"},
                                           DeviceListCase{{9, 3, 2, 1, 3}, "1-3,9"},
                                           DeviceListCase{
                                               {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11,
                                                12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22,
                                                23, 24, 25, 26, 27, 28, 29, 30, 31},
                                               "1-31"}));

}  // namespace
