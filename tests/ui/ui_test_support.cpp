/*
 * Drives modal dialogs from inside their own event loops, so that a test can make a blocking call
 * and still have the dialogs answered. Steps are queued before the call that opens a dialog; an
 * application-wide event filter notices the modal showing and posts RunNext, which matches the
 * dialog with the front of the queue. A watchdog timer closes a dialog that stays open too long.
 * The UiTest fixture creates the program's windows around scripted services and clears the global
 * names both before and after a test.
 */
#include "ui_test_support.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <QApplication>
#include <QCloseEvent>
#include <QTest>
#include <QToolButton>
#include <stdexcept>

#include "archive/archive_commands.h"
#include "exchange/comportclass.h"
#include "ui/form1.h"
#include "ui/obrnastr.h"
#include "ui/obrport.h"
#include "ui/startup.h"

namespace {

// Far beyond any step of a healthy test; only a stuck dialog waits this long.
constexpr int kDialogHangMs = 20'000;

}  // namespace

void ResetProgramGlobals() {
    DeviceIndex = 0;
    ArchiveFileName.clear();
    ArchiveFileExt.clear();
}

ModalDriver::ModalDriver() {
    qApp->installEventFilter(this);
    connect(&watchdog_, &QTimer::timeout, this, &ModalDriver::Watch);
    // The timer also fires inside the nested loop of exec(), which is why it can end a dialog that
    // blocks the test.
    watchdog_.start(100);
}

ModalDriver::~ModalDriver() { qApp->removeEventFilter(this); }

void ModalDriver::Then(QDialog* dialog, Step step) { steps_.push_back({dialog, std::move(step)}); }

bool ModalDriver::eventFilter(QObject* watched, QEvent* event) {
    // A spontaneous show comes from the window system, for instance when a window is restored, and
    // must not use up a step.
    if (event->type() == QEvent::Show && !event->spontaneous()) {
        auto* dialog = qobject_cast<QDialog*>(watched);
        // Only the modal showings of exec(), not a plain show().
        if (dialog != nullptr && dialog->testAttribute(Qt::WA_ShowModal)) {
            ++showings_;
            shownFor_.start();
            // The step runs from the dialog's own loop, once it is up.
            QTimer::singleShot(0, this, [this, dialog] { RunNext(dialog); });
        }
    }
    return false;
}

void ModalDriver::RunNext(QDialog* dialog) {
    // The dialog may have been closed between its showing and this posted call; its step then
    // stays queued and AllStepsRun reports it.
    if (!dialog->isVisible()) return;
    if (steps_.empty() || steps_.front().dialog != dialog) {
        ADD_FAILURE() << "unexpected showing of " << dialog->objectName().toStdString();
        dialog->done(2);
        return;
    }
    // The step is moved out and removed before it runs, because it may open another dialog whose
    // loop calls RunNext again before this call returns. That inner call must find its own step at
    // the front.
    Step step = std::move(steps_.front().step);
    steps_.pop_front();
    step(*dialog);
}

void ModalDriver::Watch() {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || !shownFor_.isValid() || shownFor_.elapsed() < kDialogHangMs) return;
    ADD_FAILURE() << "dialog " << modal->objectName().toStdString() << " left open";
    // Restarting the clock gives a dialog that survives done() another 20 seconds before it is
    // reported again, not a failure every 100 ms.
    shownFor_.start();
    if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->done(2);
}

void PrintTo(const PortSettings& s, std::ostream* out) {
    *out << "{" << s.speed << ", parity " << s.parityIndex << ", stop bits " << s.stopBitsIndex
         << ", \"" << s.portName << "\"}";
}

void PrintTo(const ExchangeSettings& s, std::ostream* out) {
    *out << "{repeats " << s.repeats1 << "/" << s.repeats2 << ", delays " << s.txDelayMs << "/"
         << s.rxDelayMs << " ms}";
}

void CloseBox(QDialog& dialog) { dialog.close(); }

// The clock may be a member of a derived fixture that is not constructed yet, so it is only passed
// on here and must not be called.
UiTest::UiTest(Clock& clock) : services{messages, files, ports, clock} {}

void UiTest::SetUp() {
    ResetProgramGlobals();
    CreateForms(services);
}

void UiTest::TearDown() {
    DestroyForms();
    ResetProgramGlobals();
}

void UiTest::ShowMainWindow() {
    Form1->show();
    Form1->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form1));
}

void OpenPortThroughDialogs(ModalDriver& driver, const DialogLine& line) {
    // `line` is captured by value. A failed ASSERT_GE leaves only this lambda, so the dialog stays
    // open until the watchdog closes it.
    driver.Then(FormPort, [line](QDialog&) {
        if (!line.port.empty()) {
            const int index = FormPort->CBoxPort->findText(QString::fromStdString(line.port));
            ASSERT_GE(index, 0) << line.port << " is not listed";
            FormPort->CBoxPort->setCurrentIndex(index);
        }
        FormPort->Skor->setCurrentText(line.speed);
        FormPort->Parit->setCurrentText(line.parity);
        FormPort->StBit->setCurrentText(line.stopBits);
        QTest::mouseClick(FormPort->Button1, Qt::LeftButton);
        QTest::mouseClick(FormPort->OK, Qt::LeftButton);
    });
    driver.Then(FormNastr, [](QDialog&) {
        // Thirty steps down are meant to reach the lower end of the range from the starting value;
        // a larger start would need more.
        for (int i = 0; i < 30; ++i) QTest::keyClick(FormNastr->UpDown1, Qt::Key_Down);
        QTest::mouseClick(FormNastr->OK, Qt::LeftButton);
    });
    // Both steps have to be queued before this click, since the dialogs run while it is being
    // handled.
    QTest::mouseClick(Form1->findChild<QToolButton*>("ToolButton5"), Qt::LeftButton);
}
