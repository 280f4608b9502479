#pragma once

#include <gtest/gtest.h>

#include <QDialog>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <deque>
#include <functional>
#include <string>

#include "platform/clock.h"
#include "platform/port_list.h"
#include "support/fixed_port_list.h"
#include "support/scripted.h"
#include "support/virtual_clock.h"
#include "ui/services.h"

// Clears every process-wide name the windows and commands set.
void ResetProgramGlobals();

// Acts on the modal dialogs as the user would, one step per showing, and
// fails the test instead of hanging when a dialog is shown that no step
// expects or a step leaves its dialog open.
class ModalDriver : public QObject {
  public:
    using Step = std::function<void(QDialog&)>;

    ModalDriver();
    ~ModalDriver() override;

    // The next showing of `dialog` runs `step` once the dialog is up.
    void Then(QDialog* dialog, Step step);
    bool AllStepsRun() const { return steps_.empty(); }
    int Showings() const { return showings_; }

    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    struct Expected {
        QDialog* dialog;
        Step step;
    };
    void RunNext(QDialog* dialog);
    void Watch();

    std::deque<Expected> steps_;
    QTimer watchdog_;
    QElapsedTimer shownFor_;
    int showings_ = 0;
};

// Closes a dialog the way its close box does.
void CloseBox(QDialog& dialog);

// The line settings as the port dialog offers them; `port` empty keeps the
// first listed port.
struct DialogLine {
    std::string port;
    const char* speed = "115200";
    const char* parity = "нет";
    const char* stopBits = "1";
};

// Opens the port through the port dialog (the toolbar's port button) as
// the user does, with the shortest pause before each request set through
// the exchange settings dialog.
void OpenPortThroughDialogs(ModalDriver& driver, const DialogLine& line);

// The three windows made with scripted services, destroyed after the test.
class UiTest : public ::testing::Test {
  protected:
    explicit UiTest(Clock& clock);
    UiTest() : UiTest(virtualClock_) {}
    void SetUp() override;
    void TearDown() override;

    // Shows the main window and waits until it is the active window, so
    // that its keys reach it.
    void ShowMainWindow();

    ScriptedMessageBoxes messages;
    ScriptedFileDialog files;
    FixedPortList ports;
    ModalDriver driver;

  private:
    VirtualClock virtualClock_;

  protected:
    UiServices services;
};
