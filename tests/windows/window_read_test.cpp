// The window program on Windows, under Wine on the offscreen platform: the
// port dialog lists the COM ports the registry names, and a read from the
// main window through COM5 against the simulator (device 1, archive 7, at
// 115200 baud; tests/windows/run-under-wine) gives the same file as the
// Linux command line's read (ORBI_TEST_REFERENCE). The viewer then shows it
// with both charts.
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <cstdlib>

#include "archive/archive_file.h"
#include "serial/port_list.h"
#include "ui/chart_widget.h"
#include "ui/form1.h"
#include "ui/obrport.h"
#include "ui/viewer.h"
#include "ui_test_support.h"
#include "windows/sim_ports.h"

namespace {

// Qt, since the C++ library's narrow file names are not UTF-8 on Windows.
QByteArray FileBytes(const std::string& path) {
    QFile file(QString::fromStdString(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class WindowOnWindows : public UiTest {
  protected:
    WindowOnWindows() : UiTest(clock_) {}

    SystemClock clock_;
    QTemporaryDir folder_;
};

TEST_F(WindowOnWindows, ReadsTheSimulatorThroughACOMPortIntoTheSameFileAsLinux) {
    const char* reference = std::getenv("ORBI_TEST_REFERENCE");
    ASSERT_NE(reference, nullptr) << "run through tests/windows/run-under-wine";
    const std::string served = wine_test::SimulatorPorts().at(0);
    // The port dialog offers what the system's list offers now.
    const std::vector<PortInfo> offered = SystemPortList().AvailablePorts();
    ports.Set(offered);
    ShowMainWindow();

    OpenPortThroughDialogs(driver, {served, "115200", "нет", "2"});
    ASSERT_TRUE(driver.AllStepsRun());
    ASSERT_TRUE(Form1->ComPort1.Connected());
    ShowMainWindow();
    // The dialog keeps its list until it is shown again: the port was
    // offered with what the system knows of it.
    const int index = FormPort->CBoxPort->findText(QString::fromStdString(served));
    ASSERT_GE(index, 0);
    EXPECT_EQ(FormPort->CBoxPort->itemData(index, Qt::ToolTipRole).toString().toStdString(),
              PortToolTip(offered.at(static_cast<std::size_t>(index))));

    // A folder with Cyrillic letters and a space, as users name them.
    ASSERT_TRUE(folder_.isValid());
    ASSERT_TRUE(QDir(folder_.path()).mkdir("Архив ОРБИ"));
    const std::string path =
        QDir::toNativeSeparators(folder_.filePath("Архив ОРБИ/котельная 3.dat")).toStdString();
    files.Choose(path);
    QTest::keyClick(Form1, Qt::Key_F3);
    files.Choose(path);
    QTest::mouseClick(Form1->Button2, Qt::LeftButton);

    ASSERT_FALSE(messages.Shown().empty());
    EXPECT_EQ(messages.Shown().back().text, "Закончено чтение архива");
    const QByteArray read = FileBytes(path);
    EXPECT_EQ(read.size(), 8196);
    EXPECT_TRUE(read == FileBytes(reference)) << "the file differs from the Linux read's";

    TFormViewer* viewer = TFormViewer::Open(path, {messages, files, SystemFileSystem()}, Form1);
    ASSERT_NE(viewer, nullptr);
    EXPECT_FALSE(viewer->DayChart->Bars().empty());
    EXPECT_EQ(viewer->DataChart->Lines().size(), 2u);
}

}  // namespace
