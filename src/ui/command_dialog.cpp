#include "ui/command_dialog.h"

#include <QCloseEvent>
#include <QShowEvent>
#include <QWindow>

#include "ui/form1.h"

CommandDialog::CommandDialog(TComPortClass& exchange, UiServices& services, CommandRunner& runner,
                             QWidget& owner)
    : QDialog(nullptr), exchange_(exchange), services_(services), runner_(runner), owner_(owner) {
    // Modal to the main window only: the exchange log, a window of its own,
    // stays in the user's hands.
    setWindowModality(Qt::WindowModal);
}

void CommandDialog::showEvent(QShowEvent* event) {
    // Not a child of the main window, whose controls are exactly its own;
    // the main window is what it waits for.
    if (!event->spontaneous() && windowHandle() != nullptr) {
        windowHandle()->setTransientParent(owner_.windowHandle());
    }
    QDialog::showEvent(event);
}

void CommandDialog::reject() {
    if (running_) {
        StopClick();
        return;
    }
    QDialog::reject();
}

void CommandDialog::closeEvent(QCloseEvent* event) {
    if (running_) {
        StopClick();
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void CommandDialog::StopClick() {
    if (!running_ || runner_.StopRequested()) return;
    runner_.RequestStop();
    ShowStopping();
    UpdateControls();
}

bool CommandDialog::StopAsked() const { return running_ && runner_.StopRequested(); }

bool CommandDialog::PortReady() {
    if (exchange_.Port().Connected()) return true;
    exchange_.ShowExchangeError(DeviceIndex, kResultPortClosed);
    return false;
}

void CommandDialog::HeadLog(const std::string& title) {
    BeginCommandOf(exchange_.Observer(), title);
}

void CommandDialog::RunCommand(const std::function<void()>& command) {
    // Resets the controls however the command ends.
    struct Running {
        explicit Running(CommandDialog& dialog) : dialog(dialog) {
            dialog.running_ = true;
            dialog.UpdateControls();
        }
        ~Running() {
            dialog.running_ = false;
            dialog.UpdateControls();
        }
        CommandDialog& dialog;
    };
    runner_.Run([this, &command] {
        const Running running(*this);
        command();
    });
}

bool CommandDialog::NextStep() {
    runner_.Step();
    return StopAsked();
}
