// The exchange log and the device scan of the menu "Порт", and the port
// details in the port dialog: the real windows on the offscreen platform,
// the real serial code over a pseudo-terminal against the device simulator,
// real files. Only the answers to the boxes and file dialogs are scripted.

#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QToolButton>
#include <fstream>
#include <iterator>
#include <sstream>

#include "exchange/device_scan.h"
#include "simulator_ui_test.h"
#include "ui/device_scan_dialog.h"
#include "ui/exchange_log_window.h"
#include "ui/form1.h"

namespace {

// Checks the port menu in two settings: with no port open, where log events and port lists are fed
// in by hand, and over a pseudo-terminal with three devices, of which one answers properly, one
// with an exception and one with a bad checksum. Steps inside a dialog are queued on the driver
// before the action that opens it, because that action returns only after the dialog has closed.
// The exchange log is judged by the lines of its text widget, so both the wording and the number
// of entries count.
constexpr int kGenerousReactionMs = 1000;

// Binary mode keeps line ends as they are on disk, so a comparison is byte for byte. A file that
// cannot be opened gives an empty string.
std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Takes one string per text block. A Qt document has at least one block even when empty, so a
// cleared log gives one empty string, not an empty list.
std::vector<std::string> LogLines() {
    std::vector<std::string> lines;
    const QTextDocument* document = Form1->LogWindow()->LogText->document();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        lines.push_back(block.text().toStdString());
    }
    return lines;
}

// Counts lines, not occurrences: a line that holds the text twice adds one.
int CountContaining(const std::vector<std::string>& lines, const std::string& text) {
    int count = 0;
    for (const std::string& line : lines) count += line.find(text) != std::string::npos ? 1 : 0;
    return count;
}

std::vector<std::string> Items(const QListWidget* list) {
    std::vector<std::string> items;
    for (int i = 0; i < list->count(); ++i) items.push_back(list->item(i)->text().toStdString());
    return items;
}

// ---------------------------------------------------------------- menu

class PortMenuTest : public UiTest {};

TEST_F(PortMenuTest, LogAndScanFollowThePortCommand) {
    const QList<QAction*> items = Form1->N1->actions();
    ASSERT_EQ(items.size(), 5);
    EXPECT_EQ(items[0], Form1->APort);
    EXPECT_EQ(items[1]->text(), "Журнал обмена");
    EXPECT_EQ(items[2]->text(), "Поиск устройств…");
    EXPECT_TRUE(items[1]->isEnabled());
    EXPECT_TRUE(items[2]->isEnabled());
    // The devices' clock comes last.
    EXPECT_EQ(items[4], Form1->ASetClock);
    EXPECT_EQ(items[4]->text(), "Установить время устройств…");
}

TEST_F(PortMenuTest, LogIsANonModalWindowWithItsButtons) {
    Form1->AExchangeLog->trigger();
    ExchangeLogWindow* log = Form1->LogWindow();
    EXPECT_TRUE(log->isVisible());
    EXPECT_TRUE(log->isWindow());
    EXPECT_EQ(log->windowModality(), Qt::NonModal);
    EXPECT_EQ(log->windowTitle(), "Журнал обмена");
    EXPECT_EQ(log->ClearButton->text(), "Очистить");
    EXPECT_EQ(log->SaveButton->text(), "Сохранить…");
    EXPECT_TRUE(log->LogText->isReadOnly());
    // The driver counts dialogs shown, and the log must not be one of them: it stays open beside
    // the main window.
    EXPECT_EQ(driver.Showings(), 0);
}

TEST_F(PortMenuTest, LogKeepsTheLastLinesOnly) {
    ExchangeLogWindow* log = Form1->LogWindow();
    const int extra = 50;
    // Feeds 20050 events, numbered 0 to 20049, into a log that holds 20000 lines, so the first 50
    // must drop out and number 50 becomes the top line. The time is given in microseconds and
    // shown in milliseconds: 50 becomes 0.050 and 20049 becomes 20.049.
    for (int i = 0; i < ExchangeLogWindow::kMaxLines + extra; ++i) {
        ExchangeEvent event;
        event.kind = ExchangeEventKind::Pause;
        event.timeUs = i;
        event.milliseconds = i;
        log->OnExchangeEvent(event);
    }
    const std::vector<std::string> lines = LogLines();
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(ExchangeLogWindow::kMaxLines));
    EXPECT_EQ(lines.front(), "     0.050   пауза 50 мс");
    EXPECT_EQ(lines.back(), "    20.049   пауза 20049 мс");

    QTest::mouseClick(log->ClearButton, Qt::LeftButton);
    EXPECT_TRUE(log->LogText->toPlainText().isEmpty());
}

TEST_F(PortMenuTest, ScanOfAClosedPortSaysNoPortIsChosen) {
    DeviceScanDialog* scan = Form1->ScanDialog();
    // Only queued here; the step runs once the action below opens the dialog. The click on the
    // start button returns after the refusal, so the findings can be checked on the next line.
    driver.Then(scan, [&](QDialog& dialog) {
        QTest::mouseClick(scan->StartButton, Qt::LeftButton);
        EXPECT_TRUE(scan->Findings().empty());
        CloseBox(dialog);
    });
    Form1->AScanDevices->trigger();
    // Without this check a dialog that never opened would go unnoticed, as the expectations inside
    // the step would simply not run.
    EXPECT_TRUE(driver.AllStepsRun());
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{"Не выбран COM-порт."});
    EXPECT_EQ(DeviceIndex, 0);
}

// ---------------------------------------------------------------- port details

TEST_F(PortMenuTest, PortDialogEntriesAreBarePathsWithTheirDetailsAsTooltips) {
    PortInfo usb("/dev/ttyUSB0");
    usb.description = "FT232R USB UART";
    usb.manufacturer = "FTDI";
    usb.serialNumber = "A50285BI";
    usb.vendorId = 0x0403;
    usb.productId = 0x6001;
    PortInfo simulated("/dev/pts/7");
    simulated.simulator = true;
    simulated.simulatorPid = 4242;
    PortInfo busy("/dev/ttyUSB1");
    busy.state = PortState::Busy;
    // Four ports go in and three come out: the busy one is left out of the list, and the others
    // keep their order.
    ports.Set({usb, busy, simulated, PortInfo("/dev/ttyS0")});

    driver.Then(FormPort, [](QDialog& dialog) {
        QComboBox* list = FormPort->CBoxPort;
        ASSERT_EQ(list->count(), 3);
        // Fields that are set get a line each, and the USB numbers are printed as four hex digits,
        // so 0x0403 keeps its leading zero. A simulator's port names its process instead, and a
        // port with nothing known says so.
        const std::pair<const char*, const char*> expected[] = {
            {"/dev/ttyUSB0",
             "/dev/ttyUSB0\nОписание: FT232R USB UART\nПроизводитель: FTDI\n"
             "Серийный номер: A50285BI\nUSB: 0403:6001"},
            {"/dev/pts/7", "/dev/pts/7\nСимулятор ОРБИ-3 (orbi3-sim, процесс 4242)"},
            {"/dev/ttyS0", "/dev/ttyS0\nСведений нет"},
        };
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(list->itemText(i), expected[i].first);
            EXPECT_EQ(list->itemData(i, Qt::ToolTipRole).toString(), expected[i].second);
        }
        CloseBox(dialog);
    });
    Form1->PortClick(Form1->APort);
    EXPECT_TRUE(driver.AllStepsRun());
}

// ---------------------------------------------------------------- against the simulator

class PortToolsOverPty : public SimulatorUiTest {
  protected:
    // Numbers 2, 5 and 9 stand for the three kinds of answer a scan can list; the other numbers
    // stay silent. The devices and their faults are in place before the simulator starts.
    void SetUp() override {
        UiTest::SetUp();
        sim::Bus& bus = simulator_.GetBus();
        bus.AddDevice(2, sim::GenerateArchive(12));
        bus.AddDevice(5, sim::GenerateArchive(15))
            .SetFault(sim::Fault::ExceptionReply(sim::kExceptionBusy, sim::ExceptionForm::Whole));
        bus.AddDevice(9, sim::GenerateArchive(19)).SetFault(sim::Fault::BadCrc());
        StartSimulator();
    }
};

TEST_F(PortToolsOverPty, LogShowsTheReadLiveAndSavesIt) {
    // Index 1 is device number 2. The index is set from code, not by the user, so the box's
    // handler is called by hand to pass the choice on.
    Form1->CBoxUstr->setCurrentIndex(1);
    Form1->CBoxUstrClick(Form1->CBoxUstr);
    OpenSimulatorPort();
    const std::string path = FilePath("arch.dat");
    files.Choose(path);
    Form1->CreatFileClick(Form1->AOpenFile);

    Form1->AExchangeLog->trigger();
    ExchangeLogWindow* log = Form1->LogWindow();
    // A window that is not yet exposed gets no paint events, and the paint count below would then
    // say nothing about the read.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(log));
    Form1->activateWindow();

    // Half-way through the read the log already holds the blocks so far,
    // and it has been painted meanwhile.
    PaintCounter paints(log->LogText->viewport());
    std::size_t linesAtHalf = 0;
    int paintsAtHalf = 0;
    QObject::connect(Form1->ProgressBar1, &QProgressBar::valueChanged, [&](int value) {
        // Runs inside the read, on the progress signal for block 32, and takes its snapshot there;
        // the other values are passed over.
        if (value != 32) return;
        linesAtHalf = LogLines().size();
        paintsAtHalf = paints.count;
    });
    files.Choose(path);
    QTest::mouseClick(Form1->Button2, Qt::LeftButton);
    ASSERT_EQ(messages.Texts().back(), "Закончено чтение архива");

    const std::vector<std::string> lines = LogLines();
    // A heading, and per block: clear, pause, write, read of the head, read
    // of the rest, result.
    EXPECT_GE(linesAtHalf, 1u + 31 * 6);
    EXPECT_LT(linesAtHalf, lines.size());
    EXPECT_GE(paintsAtHalf, 10) << "the log paints while the read runs";
    ASSERT_EQ(lines.size(), 1u + 64 * 6);
    EXPECT_NE(lines[0].find("Чтение архива, устройство 2, порт " + simulator_.PortPath()),
              std::string::npos)
        << lines[0];
    EXPECT_EQ(lines[1], "     0.000   очистка буферов приема и передачи");
    EXPECT_NE(lines[3].find(" → 02 43 00 01 "), std::string::npos) << lines[3];
    // Entries 1 to 6 belong to the first block, so 3 is its request and 4 and 5 are the two parts
    // of its reply. The head's last byte, 80 hex, announces 128 data bytes; the rest is 130 bytes
    // long, those 128 and two more.
    EXPECT_NE(lines[4].find(" ← (3 из 3) 02 43 80"), std::string::npos) << lines[4];
    EXPECT_NE(lines[5].find(" ← (130 из 130) "), std::string::npos) << lines[5];
    EXPECT_EQ(CountContaining(lines, "   результат 0: успешно"), 64);

    // Saved as plain text, one line per entry.
    const std::string saved = FilePath("exchange.txt");
    files.Choose(saved);
    QTest::mouseClick(log->SaveButton, Qt::LeftButton);
    std::string expected;
    // The last line ends with a line feed too, so the saved file is exactly the entries, each
    // closed by its own.
    for (const std::string& line : lines) expected += line + "\n";
    EXPECT_EQ(FileText(saved), expected);
    EXPECT_EQ(files.Titles().back(), "Сохранение журнала обмена");

    // A file that cannot be written is reported.
    files.Choose(FilePath("missing/exchange.txt"));
    QTest::mouseClick(log->SaveButton, Qt::LeftButton);
    EXPECT_EQ(messages.Texts().back(), "Файл журнала не удается записать");
}

TEST_F(PortToolsOverPty, ACreateThatKeepsACopyHasItsOwnHeadingInTheLog) {
    Form1->CBoxUstr->setCurrentIndex(1);
    Form1->CBoxUstrClick(Form1->CBoxUstr);
    OpenSimulatorPort();
    const std::string path = FilePath("arch.dat");
    files.Choose(path);
    Form1->CreatFileClick(Form1->AOpenFile);
    files.Choose(path);
    QTest::mouseClick(Form1->Button2, Qt::LeftButton);
    ASSERT_EQ(messages.Texts().back(), "Закончено чтение архива");
    // The log is not cleared between commands, so the entries of the next one start at this index.
    const std::size_t afterRead = LogLines().size();

    // Made anew: the file read is kept as a copy first.
    files.Choose(path);
    // Queued before the call, because the question about the existing file comes up inside it.
    messages.Answer(MessageResult::Yes);
    Form1->CreatFileClick(Form1->AOpenFile);

    const std::vector<std::string> lines = LogLines();
    // Exactly two lines are added: the heading of the command and the note on the copy.
    ASSERT_EQ(lines.size(), afterRead + 2);
    EXPECT_EQ(lines[afterRead].rfind("--- ", 0), 0u) << lines[afterRead];
    EXPECT_NE(lines[afterRead].find(" Создание файла архива " + path + " ---"), std::string::npos)
        << lines[afterRead];
    // Only the start of the copy's name is checked, the old path and a dot; what follows is left
    // open.
    EXPECT_EQ(lines[afterRead + 1].rfind("     0.000   прежний файл сохранен как " + path + ".", 0),
              0u)
        << lines[afterRead + 1];
}

TEST_F(PortToolsOverPty, ScanListsTheDevicesAndTheChosenOneGoesToTheDeviceBox) {
    OpenSimulatorPort();
    // A copy, not a reference: the scan works with its own reaction time, and the values from
    // before it are needed for the comparison at the end.
    const TComTimeouts timeouts = Form1->ComPort1.Timeouts;
    DeviceScanDialog* scan = Form1->ScanDialog();
    scan->SetReactionMs(kGenerousReactionMs);
    std::vector<std::string> shown;
    driver.Then(scan, [&](QDialog&) {
        // Sets the last number to ask, so the scan covers 1 to 10 and the progress ends at 10.
        scan->ToBox->setValue(10);
        QTest::mouseClick(scan->StartButton, Qt::LeftButton);
        // Copied while the dialog is still up, because choosing a device ends it. An exception or
        // a bad checksum also proves that a device is there, hence three found.
        shown = Items(scan->ResultList);
        EXPECT_EQ(scan->ScanProgress->value(), 10);
        EXPECT_EQ(scan->StatusLabel->text(), "Поиск закончен. Найдено устройств: 3.");
        // Row 1 is the second finding, device 5. Choosing it must set the device box to "5" and
        // the zero-based DeviceIndex to 4.
        scan->ResultList->setCurrentRow(1);
        QTest::mouseClick(scan->ChooseButton, Qt::LeftButton);
    });
    Form1->AScanDevices->trigger();
    ASSERT_TRUE(driver.AllStepsRun());

    EXPECT_EQ(shown, (std::vector<std::string>{
                         "Устройство 2: ответ получен",
                         "Устройство 5: ответ с исключением 6: Идет запись базы данных. Ждите.",
                         "Устройство 9: ошибка контрольной суммы: устройство есть, на линии "
                         "помехи"}));
    EXPECT_EQ(Form1->CBoxUstr->currentText(), "5");
    EXPECT_EQ(DeviceIndex, 4);
    // A scan must not leave its own timing or repeat counts behind, or the next read would run
    // with them.
    EXPECT_EQ(Form1->ComPort1.Timeouts.ReadTotalConstant, timeouts.ReadTotalConstant);
    EXPECT_EQ(Form1->ComPort1.Timeouts.ReadTotalMultiplier, timeouts.ReadTotalMultiplier);
    EXPECT_EQ(Form1->ComPortClass.Repeats1, 5);
    EXPECT_EQ(Form1->ComPortClass.Repeats2, 10);
    EXPECT_TRUE(messages.Shown().empty());
    // The log has the scan too: one result per number.
    EXPECT_EQ(CountContaining(LogLines(), "   результат "), 10);
}

TEST_F(PortToolsOverPty, StopEndsTheScanBetweenTwoNumbers) {
    OpenSimulatorPort();
    DeviceScanDialog* scan = Form1->ScanDialog();
    scan->SetReactionMs(kGenerousReactionMs);
    driver.Then(scan, [&](QDialog& dialog) {
        // The user presses "Стоп" once number 2 has been asked; the click
        // is taken between two numbers, before number 3.
        QObject::connect(scan->ScanProgress, &QProgressBar::valueChanged, scan, [scan](int value) {
            if (value == 2) {
                // A click made right here would run inside the progress signal. The zero timer
                // puts it off until the scan next lets events through, which is after number 2 and
                // before number 3.
                QTimer::singleShot(0, scan,
                                   [scan] { QTest::mouseClick(scan->StopButton, Qt::LeftButton); });
            }
        });
        EXPECT_FALSE(scan->StopButton->isEnabled());
        // The click returns only when the scan is over, so the checks below see its final state:
        // not running, and the start button free again.
        QTest::mouseClick(scan->StartButton, Qt::LeftButton);
        EXPECT_FALSE(scan->Running());
        EXPECT_FALSE(scan->StopButton->isEnabled());
        EXPECT_TRUE(scan->StartButton->isEnabled());
        EXPECT_EQ(scan->StatusLabel->text(),
                  "Поиск остановлен перед устройством 3. Найдено устройств: 1.");
        EXPECT_EQ(Items(scan->ResultList), std::vector<std::string>{"Устройство 2: ответ получен"});
        CloseBox(dialog);
    });
    Form1->AScanDevices->trigger();
    ASSERT_TRUE(driver.AllStepsRun());
    // The dialog was closed with nothing chosen, so the device stays number 1, even though device
    // 2 was found.
    EXPECT_EQ(DeviceIndex, 0);
    // Asks the simulator rather than the window: device 5 never got a request, so the scan really
    // ended before it and did not merely stop listing.
    EXPECT_EQ(simulator_.GetBus().Find(5)->ValidRequests(), 0);
}

}  // namespace
