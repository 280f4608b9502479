#pragma once

#include <gtest/gtest.h>

#include <QDialog>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <deque>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/port_list.h"
#include "support/fixed_port_list.h"
#include "support/scripted.h"
#include "support/virtual_clock.h"
#include "ui/dialog_settings.h"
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

// Both values shown whole when a check fails.
void PrintTo(const PortSettings& settings, std::ostream* out);
void PrintTo(const ExchangeSettings& settings, std::ostream* out);

// A port dialog's way to the port that only notes what the dialog asks of
// it, in order, and says the port is open when the test wants it to.
class RecordingPortLink final : public PortDialogLink {
  public:
    bool portOpen = false;
    std::vector<ExchangeSettings> handedOver;

    bool PortOpen() const override {
        calls_.push_back("PortOpen");
        return portOpen;
    }
    void ClosePort() override { calls_.push_back("ClosePort"); }
    void ReopenPort() override { calls_.push_back("ReopenPort"); }
    void TakeExchangeSettings(const ExchangeSettings& settings) override {
        calls_.push_back("TakeExchangeSettings");
        handedOver.push_back(settings);
    }
    const std::vector<std::string>& Calls() const { return calls_; }

  private:
    mutable std::vector<std::string> calls_;
};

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
