// The program as the user runs it: the real main window and dialogs, the
// real serial code over a pseudo-terminal against the device simulator,
// and real files in a temporary folder. Only the answers to the boxes and
// the file dialog are scripted.

#include <gmock/gmock.h>

#include <QPlainTextEdit>
#include <QProgressBar>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <system_error>
#include <thread>

#include "archive/archive_commands.h"
#include "archive/archive_summary.h"
#include "archive/history_years.h"
#include "exchange/clock_broadcast.h"
#include "simulator_ui_test.h"
#include "support/sim_replies.h"
#include "ui/exchange_log_window.h"
#include "ui/status_text.h"
#include "ui/viewer.h"

namespace {

constexpr int kDevice = 5;
constexpr const char* kReadDone = "Закончено чтение архива";

std::vector<std::uint8_t> FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Counts the wake-ups of the event loop by a watched descriptor.
class SocketWakeCounter : public QObject {
  public:
    SocketWakeCounter() { qApp->installEventFilter(this); }
    ~SocketWakeCounter() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::SockAct || event->type() == QEvent::SockClose) ++count;
        return false;
    }
    int count = 0;
};

class ReadTest : public SimulatorUiTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        device_ = &simulator_.GetBus().AddDevice(kDevice, sim::GenerateArchive(11));
        StartSimulator();
    }

    // Picks the device number in the box as the user does.
    void PickDevice(int number) {
        Form1->CBoxUstr->setFocus();
        QTest::keyClick(Form1->CBoxUstr, Qt::Key_Home);
        for (int i = 1; i < number; ++i) QTest::keyClick(Form1->CBoxUstr, Qt::Key_Down);
        ASSERT_EQ(DeviceIndex, number - 1);
    }

    sim::Device* device_ = nullptr;
};

TEST_F(ReadTest, CreateReadAndReadAgain) {
    PickDevice(kDevice);
    OpenSimulatorPort();
    EXPECT_TRUE(messages.Shown().empty());

    // A new name without extension: ".dat" is appended.
    const std::string path = FilePath("archive.dat");
    files.Choose(FilePath("archive"));
    QTest::keyClick(Form1, Qt::Key_F3);
    ASSERT_EQ(FileBytes(path), std::vector<std::uint8_t>(8196, 0xFF));

    // The first read takes the device's whole archive, block by block.
    std::vector<int> progress;
    QObject::connect(Form1->ProgressBar1, &QProgressBar::valueChanged, [&](int value) {
        if (value > 0) progress.push_back(value);
    });
    bool statusWhileBoxUp = false;
    messages.onShow = [&](const ShownMessage& shown) {
        if (shown.text == kReadDone) {
            statusWhileBoxUp = Form1->Label5->isVisible() && Form1->Label5->text() == kReadDone &&
                               !Form1->ProgressBar1->isVisible();
        }
    };
    PaintCounter paints(Form1->ProgressBar1);
    files.Choose(path);
    QTest::mouseClick(Form1->Button2, Qt::LeftButton);

    std::vector<int> expectedProgress;
    for (int block = 1; block <= 64; ++block) expectedProgress.push_back(block);
    EXPECT_EQ(progress, expectedProgress);
    EXPECT_TRUE(statusWhileBoxUp);
    EXPECT_GE(paints.count, 64) << "the bar is painted for every block";
    EXPECT_FALSE(Form1->Label5->isVisible());
    EXPECT_FALSE(Form1->ProgressBar1->isVisible());

    std::vector<int> allBlocks;
    for (int block = 1; block <= 64; ++block) allBlocks.push_back(block);
    EXPECT_EQ(device_->RequestedBlocks(), allBlocks);

    // Device record p sits in slot 1023 - p; the four oldest are the markers.
    const std::vector<std::uint8_t> afterFirst = FileBytes(path);
    ASSERT_EQ(afterFirst.size(), 8196u);
    const sim::Archive archive = device_->GetArchive();
    for (int p = 0; p < 1024; ++p) {
        const auto record = sim::RecordAt(archive, p);
        const std::size_t slot = static_cast<std::size_t>(1023 - p) * 8;
        std::vector<std::uint8_t> expected(record.begin(), record.end());
        if (p >= 1020) expected[0] = 0xFF;
        ASSERT_EQ(
            std::vector<std::uint8_t>(afterFirst.begin() + slot, afterFirst.begin() + slot + 8),
            expected)
            << "device record " << p;
    }
    EXPECT_EQ(std::vector<std::uint8_t>(afterFirst.end() - 4, afterFirst.end()),
              (std::vector<std::uint8_t>{0, 0, 0, 0}));

    // Read again: the newest record is found in the first block at once.
    device_->ResetCounters();
    progress.clear();
    files.Choose(path);
    QTest::mouseClick(Form1->Button2, Qt::LeftButton);
    EXPECT_EQ(device_->RequestedBlocks(), std::vector<int>{1});
    EXPECT_EQ(progress, std::vector<int>{1});
    EXPECT_EQ(FileBytes(path), afterFirst);

    EXPECT_EQ(messages.Texts(),
              (std::vector<std::string>{"Создан файл архива " + path, kReadDone, kReadDone}));
    EXPECT_EQ(files.Titles(),
              (std::vector<std::string>{"Создание файла архива", "Открытие файла архива",
                                        "Открытие файла архива"}));
}

TEST_F(ReadTest, WindowTakesNoInputWhileReading) {
    PickDevice(kDevice);
    OpenSimulatorPort();
    const std::string path = FilePath("input.dat");
    files.Choose(path);
    Form1->CreatFileClick(Form1->AOpenFile);

    // Half-way through the read the user clicks, presses F3 and picks
    // another device; none of it may run, now or after the read.
    bool tried = false;
    QObject::connect(Form1->ProgressBar1, &QProgressBar::valueChanged, [&](int value) {
        if (value != 32) return;
        QTimer::singleShot(0, [&] {
            tried = true;
            QTest::mouseClick(Form1->Button2, Qt::LeftButton);
            QTest::keyClick(Form1, Qt::Key_F3);
            QTest::keyClick(Form1->CBoxUstr, Qt::Key_End);
            QTest::mouseClick(Form1->findChild<QToolButton*>("ToolButton5"), Qt::LeftButton);
        });
    });
    files.Choose(path);
    QTest::mouseClick(Form1->Button2, Qt::LeftButton);
    QCoreApplication::processEvents();

    EXPECT_TRUE(tried);
    EXPECT_EQ(files.Titles().size(), 2u);
    EXPECT_EQ(DeviceIndex, kDevice - 1);
    EXPECT_EQ(driver.Showings(), 2);  // the port and exchange dialogs of the set-up only
    EXPECT_EQ(messages.Texts().back(), kReadDone);
    EXPECT_EQ(device_->RequestedBlocks().size(), 64u);
}

TEST_F(ReadTest, LostPortEndsTheReadInTheExceptionBoxAndClosesTheProgram) {
    PickDevice(kDevice);
    OpenSimulatorPort();
    Form1->ComPort1.Timeouts.ReadTotalConstant = 200;
    const std::string path = FilePath("lost.dat");
    files.Choose(path);
    Form1->CreatFileClick(Form1->AOpenFile);
    const std::vector<std::uint8_t> created = FileBytes(path);

    QObject::connect(Form1->ProgressBar1, &QProgressBar::valueChanged, [&](int value) {
        if (value == 3) simulator_.Stop();
    });
    files.Choose(path);
    QTest::mouseClick(Form1->Button2, Qt::LeftButton);

    // Clearing the buffers finds the line gone and says so; writing the
    // request then fails, and that ends the command in the exception box.
    ASSERT_EQ(messages.Shown().size(), 3u) << ::testing::PrintToString(messages.Texts());
    EXPECT_EQ(messages.Shown()[1].text,
              "COM-порт отключен. Проверьте оборудование, перезапустите программу.");
    EXPECT_EQ(messages.Shown()[2].kind, ShownMessage::Kind::Exception);
    EXPECT_NE(messages.Shown()[2].text.find(Form1->ComPort1.Port), std::string::npos);
    // The command ended there, the two blocks read kept in the file.
    EXPECT_NE(FileBytes(path), created);
    EXPECT_TRUE(sim_test::HoldsBlocksBefore(path, device_->GetArchive(), 3));
    // A hang guard only.
    EXPECT_TRUE(QTest::qWaitFor([] { return !Form1->isVisible(); }, 60'000));
}

TEST_F(ReadTest, LineLostWhileAReplyIsAwaitedEndsTheReadWithNoProgressLeftShowing) {
    PickDevice(kDevice);
    OpenSimulatorPort();
    // The read is stalled on block 3 until the line goes: it cannot end on
    // its own time-out first.
    device_->SetBlockFault(3, sim::Fault::Delay(std::chrono::seconds(60)));
    Form1->ComPort1.Timeouts.ReadTotalConstant = 120'000;
    const std::string path = FilePath("pulled.dat");
    files.Choose(path);
    Form1->CreatFileClick(Form1->AOpenFile);
    const std::vector<std::uint8_t> created = FileBytes(path);

    // The cable is pulled while the window waits for block 3's reply.
    std::thread puller([this] {
        const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (device_->RequestedBlocks().size() < 3 && std::chrono::steady_clock::now() < guard) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        simulator_.Stop();
    });
    bool progressShownWithTheBox = true;
    messages.onShow = [&](const ShownMessage& shown) {
        if (shown.kind == ShownMessage::Kind::Exception) {
            progressShownWithTheBox =
                Form1->Label5->isVisible() || Form1->ProgressBar1->isVisible();
        }
    };
    files.Choose(path);
    QTest::mouseClick(Form1->Button2, Qt::LeftButton);
    puller.join();

    ASSERT_EQ(messages.Shown().size(), 2u) << ::testing::PrintToString(messages.Texts());
    const ShownMessage& box = messages.Shown()[1];
    EXPECT_EQ(box.kind, ShownMessage::Kind::Exception);
    EXPECT_EQ(box.text,
              "Чтение из порта " + Form1->ComPort1.Port + ": устройство отключено (ошибка 5)");
    // Nothing claims that a read still runs, neither with the box up nor after.
    EXPECT_FALSE(progressShownWithTheBox);
    EXPECT_FALSE(Form1->Label5->isVisible());
    EXPECT_FALSE(Form1->ProgressBar1->isVisible());
    // The command ended there, the two blocks read kept in the file.
    EXPECT_NE(FileBytes(path), created);
    EXPECT_TRUE(sim_test::HoldsBlocksBefore(path, device_->GetArchive(), 3));
    EXPECT_EQ(device_->RequestedBlocks(), (std::vector<int>{1, 2, 3}));
    // The window stays: only the port's operations failed.
    EXPECT_TRUE(Form1->isVisible());

    // Nor does the lost line keep the idle window busy: nothing wakes its
    // event loop for it.
    SocketWakeCounter wakes;
    QTest::qWait(300);
    EXPECT_EQ(wakes.count, 0);
}

// A cable pulled at block 20: the 19 blocks read are in the file before the
// exception box comes, and the status bar says how far the read came.
TEST_F(ReadTest, APulledCableAtBlock20KeepsTheNineteenBlocksRead) {
    PickDevice(kDevice);
    OpenSimulatorPort();
    device_->SetBlockFault(20, sim::Fault::HangUp());
    const std::string path = FilePath("pulled.dat");
    files.Choose(path);
    Form1->CreatFileClick(Form1->AOpenFile);
    bool fileKeptAtTheBox = false;
    messages.onShow = [&](const ShownMessage& shown) {
        if (shown.kind == ShownMessage::Kind::Exception) {
            fileKeptAtTheBox = sim_test::HoldsBlocksBefore(path, device_->GetArchive(), 20);
        }
    };
    files.Choose(path);
    QTest::mouseClick(Form1->Button2, Qt::LeftButton);

    ASSERT_EQ(messages.Shown().size(), 2u) << ::testing::PrintToString(messages.Texts());
    const ShownMessage& box = messages.Shown()[1];
    EXPECT_EQ(box.kind, ShownMessage::Kind::Exception);
    const std::string lost =
        "Чтение из порта " + Form1->ComPort1.Port + ": устройство отключено (ошибка 5)";
    EXPECT_EQ(box.text, lost);
    EXPECT_TRUE(fileKeptAtTheBox);
    EXPECT_TRUE(sim_test::HoldsBlocksBefore(path, device_->GetArchive(), 20));
    EXPECT_THAT(Form1->StatusOutcomeText().toStdString(),
                ::testing::StartsWith("Чтение архива прервано на блоке 20 из 64 (прочитано "
                                      "блоков: 19): " +
                                      lost + "\nДобавлено записей: 304, с "));
    EXPECT_FALSE(Form1->Label5->isVisible());
    EXPECT_FALSE(Form1->ProgressBar1->isVisible());
    EXPECT_TRUE(Form1->isVisible());
    // The exchange log says it too.
    const QString log = Form1->LogWindow()->LogText->toPlainText();
    EXPECT_TRUE(log.contains(QString::fromStdString(
        "Чтение архива прервано на блоке 20 из 64 (прочитано блоков: 19): " + lost)))
        << log.toStdString();
}

// A read that would replace every record of a filled file (here the device
// got another archive since) keeps the old file beside it first, and both
// the status bar and the exchange log say where.
TEST_F(ReadTest, AReadThatReplacesEveryRecordKeepsACopyAndSaysWhere) {
    PickDevice(kDevice);
    OpenSimulatorPort();
    const std::string path = FilePath("arch.dat");
    files.Choose(path);
    QTest::keyClick(Form1, Qt::Key_F3);
    files.Choose(path);
    QTest::mouseClick(Form1->Button2, Qt::LeftButton);
    ASSERT_EQ(messages.Texts().back(), kReadDone);
    const std::vector<std::uint8_t> before = FileBytes(path);

    device_->SetArchive(sim::GenerateArchive(12, sim::RecordTime{0, 0, 12, 20, 6}));
    Form1->AExchangeLog->trigger();
    messages.Clear();
    files.Choose(path);
    QTest::mouseClick(Form1->Button2, Qt::LeftButton);

    const std::string backup = Form1->StatusBackupText().toStdString();
    ASSERT_THAT(backup, ::testing::HasSubstr("прежний файл сохранен как "));
    const std::string copy = backup.substr(backup.find(" как ") + std::string(" как ").size());
    EXPECT_EQ(FileBytes(copy), before);
    // The slip is told in a box of its own after the read's, which names
    // the copy and how to put it back.
    ASSERT_EQ(messages.Shown().size(), 2u) << ::testing::PrintToString(messages.Texts());
    EXPECT_EQ(messages.Shown()[0].text, kReadDone);
    const ShownMessage& slip = messages.Shown()[1];
    EXPECT_EQ(slip.caption, "Открытие файла архива");
    EXPECT_EQ(slip.icon, MessageIcon::Warning);
    EXPECT_EQ(slip.buttons, MessageButtons::Ok);
    EXPECT_EQ(slip.text,
              "В файле был другой архив (другое устройство или более новый файл): все записи "
              "заменены архивом устройства 5.\nПрежний файл сохранен как " +
                  copy +
                  ".\nВернуть его можно из просмотра этой копии: «Восстановить файл архива из "
                  "этой копии…».");
    EXPECT_TRUE(Form1->findChild<QWidget*>("StatusBackup")->isVisible());
    const QString log = Form1->LogWindow()->LogText->toPlainText();
    EXPECT_TRUE(log.contains(QString::fromStdString(copy))) << log.toStdString();
}

// A read that replaced every record says so in the status bar, before the
// count, and in the log; the copy keeps its line.
TEST_F(ReadTest, AReadThatReplacesEveryRecordSaysSoInTheStatusBarAndTheLog) {
    PickDevice(kDevice);
    OpenSimulatorPort();
    const std::string path = FilePath("arch.dat");
    files.Choose(path);
    QTest::keyClick(Form1, Qt::Key_F3);
    files.Choose(path);
    QTest::mouseClick(Form1->Button2, Qt::LeftButton);
    EXPECT_EQ(Form1->StatusOutcomeText().indexOf("другой архив"), -1);

    device_->SetArchive(sim::GenerateArchive(12, sim::RecordTime{0, 0, 12, 20, 6}));
    files.Choose(path);
    QTest::mouseClick(Form1->Button2, Qt::LeftButton);
    // The read's box, then the one on the slip.
    ASSERT_GE(messages.Texts().size(), 2u);
    ASSERT_EQ(messages.Texts()[messages.Texts().size() - 2], kReadDone);

    const std::string words =
        "В файле был другой архив (другое устройство или более новый файл): все записи "
        "заменены архивом устройства 5";
    const std::string outcome = Form1->StatusOutcomeText().toStdString();
    EXPECT_THAT(outcome, ::testing::StartsWith(words + "\nДобавлено записей: 1020, с "));
    EXPECT_THAT(Form1->StatusBackupText().toStdString(),
                ::testing::StartsWith("прежний файл сохранен как "));
    const QString log = Form1->LogWindow()->LogText->toPlainText();
    EXPECT_TRUE(log.contains(QString::fromStdString(words))) << log.toStdString();
}

// A read into a file that is not there: the box as always, and beside it
// the status bar and the log name the file, why, and how to make it.
TEST_F(ReadTest, AReadIntoAMissingFileSaysWhyAndHowToMakeIt) {
    PickDevice(kDevice);
    OpenSimulatorPort();
    const std::string path = FilePath("none.dat");
    files.Choose(path);
    QTest::mouseClick(Form1->Button2, Qt::LeftButton);

    EXPECT_EQ(messages.Texts(), std::vector<std::string>{"Файл архива не удается открыть"});
    const std::string expected = "Файл архива не удается открыть: " + path +
                                 ": файл не существует; создайте его: Файл → Создать файл "
                                 "архива (F3)";
    EXPECT_EQ(Form1->StatusOutcomeText().toStdString(), expected);
    const QString log = Form1->LogWindow()->LogText->toPlainText();
    EXPECT_TRUE(log.contains(QString::fromStdString(expected))) << log.toStdString();
    EXPECT_FALSE(Form1->findChild<QWidget*>("StatusBackup")->isVisible());
}

// A line that fails in a read shows as lost, though the system still counts
// the port as open, until the port command opens one again.
TEST_F(ReadTest, ALostLineShowsAsLostUntilThePortCommandOpensOne) {
    PickDevice(kDevice);
    OpenSimulatorPort();
    const std::string lostPort = Form1->ComPort1.Port;
    device_->SetBlockFault(3, sim::Fault::Delay(std::chrono::seconds(60)));
    Form1->ComPort1.Timeouts.ReadTotalConstant = 120'000;
    const std::string path = FilePath("pulled.dat");
    files.Choose(path);
    Form1->CreatFileClick(Form1->AOpenFile);
    std::thread puller([this] {
        const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (device_->RequestedBlocks().size() < 3 && std::chrono::steady_clock::now() < guard) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        simulator_.Stop();
    });
    files.Choose(path);
    QTest::mouseClick(Form1->Button2, Qt::LeftButton);
    puller.join();

    ASSERT_EQ(messages.Shown().back().kind, ShownMessage::Kind::Exception);
    EXPECT_EQ(Form1->StatusPortText().toStdString(),
              "порт " + lostPort + " потерян: выберите порт снова (Порт) · устройство № 5");
    PickDevice(3);
    EXPECT_EQ(Form1->StatusPortText().toStdString(),
              "порт " + lostPort + " потерян: выберите порт снова (Порт) · устройство № 3");

    simulator_.StartPty();
    ports.Set({simulator_.PortPath()});
    OpenSimulatorPort();
    EXPECT_EQ(Form1->StatusPortText(),
              QString::fromStdString(simulator_.PortPath()) + ", 115200 8N1 · устройство № 3");
}

// The status bar names the port, its settings and the device, and after
// each command says what the command did: after a read, the line that
// orbi3-cli read prints.
TEST_F(ReadTest, StatusBarNamesThePortAndSaysWhatTheReadDid) {
    EXPECT_EQ(Form1->StatusPortText(), "порт не открыт · устройство № 1");
    EXPECT_TRUE(Form1->StatusOutcomeText().isEmpty());
    PickDevice(kDevice);
    EXPECT_EQ(Form1->StatusPortText(), "порт не открыт · устройство № 5");
    OpenSimulatorPort();
    EXPECT_EQ(Form1->StatusPortText(),
              QString::fromStdString(simulator_.PortPath()) + ", 115200 8N1 · устройство № 5");

    const std::string path = FilePath("status.dat");
    files.Choose(path);
    QTest::keyClick(Form1, Qt::Key_F3);
    EXPECT_EQ(Form1->StatusOutcomeText().toStdString(), "Создан файл архива " + path);

    files.Choose(path);
    QTest::mouseClick(Form1->Button2, Qt::LeftButton);
    ASSERT_EQ(messages.Texts().back(), kReadDone);
    // The same words as orbi3-cli read: the whole archive but the four
    // records the end markers took, from its oldest record to its newest.
    ArchiveImage image;
    ASSERT_TRUE(image.Load(FileBytes(path)));
    const ArchiveSummary summary = Summarize(image);
    ASSERT_EQ(summary.valid, 1020);
    EXPECT_EQ(Form1->StatusOutcomeText().toStdString(), "Добавлено записей: 1020, с " +
                                                            summary.oldestKey + " по " +
                                                            summary.newestKey + ", файл " + path);
    // No backup copy is kept yet: its line stays hidden.
    EXPECT_TRUE(Form1->StatusBackupText().isEmpty());
    EXPECT_FALSE(Form1->findChild<QWidget*>("StatusBackup")->isVisible());

    // A read into a file that is no archive is refused, and the bar says so.
    const std::string damaged = FilePath("damaged.dat");
    std::ofstream(damaged) << "not an archive";
    files.Choose(damaged);
    QTest::mouseClick(Form1->Button2, Qt::LeftButton);
    EXPECT_EQ(Form1->StatusOutcomeText().toStdString(), "Файл архива поврежден: " + damaged);

    files.Cancel();
    QTest::mouseClick(Form1->Button2, Qt::LeftButton);
    EXPECT_EQ(Form1->StatusOutcomeText(), "Чтение архива отменено: файл не выбран");
}

// A history that cannot take the read says why on lines of its own, below
// what the file took: the whole reason can be read without resting the
// mouse on it, however long the file's name.
TEST_F(ReadTest, AHistoryThatDidNotTakeTheReadSaysWhyOnItsOwnLines) {
    PickDevice(kDevice);
    OpenSimulatorPort();
    const std::string path =
        FilePath("объекты заказчика/котельная номер три на улице Первомайской.dat");
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    const std::string history =
        FilePath("объекты заказчика/котельная номер три на улице Первомайской.history.sqlite");
    {
        std::ofstream out(history, std::ios::binary);
        out << std::string(3000, 'x');
    }
    files.Choose(path);
    QTest::keyClick(Form1, Qt::Key_F3);
    files.Choose(path);
    QTest::mouseClick(Form1->Button2, Qt::LeftButton);
    ASSERT_EQ(messages.Texts().back(), kReadDone);

    const std::string why = "история не обновлена: файл " + history +
                            " не является файлом истории: это не база данных SQLite";
    EXPECT_EQ(Form1->StatusHistoryText().toStdString(), why);
    EXPECT_THAT(Form1->StatusOutcomeText().toStdString(),
                ::testing::StartsWith("Добавлено записей: 1020, с "));
    EXPECT_FALSE(Form1->StatusOutcomeText().contains("история не обновлена"));
    QWidget* line = Form1->findChild<QWidget*>("StatusHistory");
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(line->isVisible());
    // Its lines at the window's width hold every word of the reason.
    const QFontMetrics metrics = line->fontMetrics();
    const QStringList lines = StatusLines(
        QString::fromStdString(why), {QString::fromStdString(history)}, line->width(), 3,
        [&metrics](const QString& piece) { return metrics.horizontalAdvance(piece); });
    EXPECT_TRUE(lines.join(' ').endsWith("не является файлом истории: это не база данных SQLite"))
        << lines.join('|').toStdString();

    // The next command's outcome takes the line away.
    files.Choose(FilePath("другой.dat"));
    QTest::keyClick(Form1, Qt::Key_F3);
    EXPECT_EQ(Form1->StatusHistoryText(), QString());
    EXPECT_FALSE(line->isVisible());
}

// Every read keeps its records in the history beside the file: read, let
// the device record a hundred more (the ring loses as many of its oldest),
// read again, and the viewer's history shows each record once, with its
// year.
TEST_F(ReadTest, TwoReadsOfAGrowingArchiveLeaveEveryRecordInTheHistory) {
    PickDevice(kDevice);
    OpenSimulatorPort();
    const std::string path = FilePath("история.dat");
    files.Choose(path);
    QTest::keyClick(Form1, Qt::Key_F3);
    files.Choose(path);
    QTest::mouseClick(Form1->Button2, Qt::LeftButton);
    ASSERT_EQ(messages.Texts().back(), kReadDone);

    // A hundred records half an hour apart after the newest, 12:00:00 15.06.
    constexpr int kNew = 100;
    const sim::Archive old = device_->GetArchive();
    sim::Archive grown{};
    for (int p = 0; p < kNew; ++p) {
        const int minutes = 12 * 60 + (kNew - p) * 30;
        const std::uint8_t record[8] = {static_cast<std::uint8_t>(p),
                                        0x5A,
                                        0,
                                        static_cast<std::uint8_t>(minutes % 60),
                                        static_cast<std::uint8_t>(minutes / 60 % 24),
                                        static_cast<std::uint8_t>(15 + minutes / 1440),
                                        6,
                                        0};
        std::copy(std::begin(record), std::end(record), grown.begin() + 8 * p);
    }
    std::copy(old.begin(), old.end() - 8 * kNew, grown.begin() + 8 * kNew);
    device_->SetArchive(grown);
    files.Choose(path);
    QTest::mouseClick(Form1->Button2, Qt::LeftButton);
    ASSERT_EQ(messages.Texts().back(), kReadDone);
    EXPECT_FALSE(Form1->StatusOutcomeText().contains("история не обновлена"))
        << Form1->StatusOutcomeText().toStdString();

    TFormViewer* viewer = TFormViewer::Open(path, {messages, files, SystemFileSystem()}, Form1);
    ASSERT_NE(viewer, nullptr);
    ASSERT_TRUE(viewer->HasHistory());
    QTest::mouseClick(viewer->SourceHistory, Qt::LeftButton);
    ASSERT_EQ(viewer->Source(), ViewerSource::History);
    // The first read's 1020 records and the second's hundred new ones.
    const QAbstractItemModel* table = viewer->Table->model();
    ASSERT_EQ(table->rowCount(), 1020 + kNew);
    // The clock of the test is the computer's: the first read's newest
    // record, 12:00 15.06, takes the year nearest to it, and the second
    // read keeps the years of the records it shares with the first.
    ArchiveRecord firstNewest;
    firstNewest.Hour = 12;
    firstNewest.Minute = 0;
    firstNewest.Second = 0;
    firstNewest.Day = 15;
    firstNewest.Month = 6;
    const int year = NearestYear(firstNewest, SystemClock().Now());
    const QString newest = QStringLiteral("14:00:00 17.06.%1").arg(year);
    EXPECT_EQ(table->index(0, HistoryTableModel::kTime).data().toString(), newest);
    std::set<QString> times;
    for (int row = 0; row < table->rowCount(); ++row) {
        const QString time = table->index(row, HistoryTableModel::kTime).data().toString();
        EXPECT_TRUE(time.endsWith(QStringLiteral(".%1").arg(year))) << time.toStdString();
        times.insert(time + table->index(row, HistoryTableModel::kData0).data().toString());
    }
    EXPECT_EQ(times.size(), static_cast<std::size_t>(1020 + kNew));
}

}  // namespace

// Порт → Установить время устройств…: asked first, No by default, then the
// computer's time to address 0, which the simulator takes byte for byte.
TEST_F(ReadTest, TheDevicesClockIsSentOnlyOnceTheUserSaysYes) {
    // No port yet: told, nothing asked.
    Form1->ASetClock->trigger();
    ASSERT_EQ(messages.Shown().size(), 1u);
    EXPECT_EQ(messages.Shown()[0].caption, kClockCaption);
    EXPECT_EQ(messages.Shown()[0].icon, MessageIcon::Warning);
    messages.Clear();

    OpenSimulatorPort();
    // Unanswered, the question takes its default: No.
    Form1->ASetClock->trigger();
    ASSERT_EQ(messages.Shown().size(), 1u);
    EXPECT_EQ(messages.Shown()[0].buttons, MessageButtons::YesNoDefaultNo);
    EXPECT_EQ(messages.Shown()[0].answer, MessageResult::No);
    EXPECT_THAT(messages.Shown()[0].text, ::testing::StartsWith("Отправить время компьютера "));
    EXPECT_THAT(messages.Shown()[0].text,
                ::testing::HasSubstr(" всем устройствам линии " + simulator_.PortPath()));
    EXPECT_EQ(simulator_.GetBus().BroadcastFrames(), 0);
    messages.Clear();

    messages.Answer(MessageResult::Yes);
    Form1->ASetClock->trigger();
    ASSERT_EQ(messages.Shown().size(), 2u);
    const std::string said = messages.Shown()[1].text;
    EXPECT_THAT(said, ::testing::HasSubstr(" отправлено устройствам линии (ответа на эту команду "
                                           "нет)"));
    EXPECT_EQ(Form1->StatusOutcomeText().toStdString(), said);
    // The frame as the words say it went: second, minute, hour, day, month.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (simulator_.GetBus().BroadcastFrames() == 0 &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const std::optional<std::array<std::uint8_t, 5>> sent = simulator_.GetBus().LastClock();
    ASSERT_TRUE(sent);
    char time[32];
    std::snprintf(time, sizeof time, "%02d:%02d:%02d %02d.%02d", (*sent)[2], (*sent)[1], (*sent)[0],
                  (*sent)[3], (*sent)[4]);
    EXPECT_EQ(said, std::string("время компьютера ") + time +
                        " отправлено устройствам линии (ответа на эту команду нет)");
}
