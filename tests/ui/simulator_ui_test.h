#pragma once

// The program against the device simulator as the user runs it: the real
// main window and dialogs, the real serial code over a pseudo-terminal and
// real files in a temporary folder. Only the answers to the boxes and the
// file dialog are scripted.

#include <QEvent>
#include <QObject>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QWidget>
#include <string>

#include "platform/clock.h"
#include "sim/simulator.h"
#include "ui/form1.h"
#include "ui/obrnastr.h"
#include "ui/obrport.h"
#include "ui_test_support.h"

// The windows on a real clock, with a simulated bus at 115200 baud, 8N1.
class SimulatorUiTest : public UiTest {
  protected:
    SimulatorUiTest() : UiTest(clock_), simulator_(sim::LineSettings{115200, 'N', 1}) {}

    // Serves the bus with the devices the test has added, offers its line
    // in the port dialog and shows the main window.
    void StartSimulator() {
        ASSERT_TRUE(folder_.isValid());
        simulator_.StartPty();
        ports.Set({simulator_.PortPath()});
        ShowMainWindow();
    }

    void TearDown() override {
        UiTest::TearDown();
        simulator_.Stop();
    }

    // Opens the simulator's line through the port dialog, with the shortest
    // pause before each request set through the exchange settings.
    void OpenSimulatorPort() {
        OpenPortThroughDialogs(driver, {});
        ASSERT_TRUE(driver.AllStepsRun());
        ASSERT_TRUE(Form1->ComPort1.Connected());
        ASSERT_EQ(Form1->ComPortClass.TxDelay, 1);
        // The window manager hands the activation back once the dialogs
        // have gone; the offscreen platform needs to be told.
        ShowMainWindow();
    }

    std::string FilePath(const char* name) const { return folder_.filePath(name).toStdString(); }

    SystemClock clock_;
    QTemporaryDir folder_;
    sim::Simulator simulator_;
};

// Counts the paintings of a widget.
class PaintCounter : public QObject {
  public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++count;
        return false;
    }
    int count = 0;
};
