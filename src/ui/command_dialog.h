#pragma once

#include <QDialog>
#include <functional>

#include "exchange/comportclass.h"
#include "ui/command_runner.h"
#include "ui/services.h"

// A dialog that runs a long command of the bus on the open port (the device
// scan, the batch read) through the window's command runner. While it runs,
// the dialog's own controls wait except "Стоп"; "Стоп", Escape and the
// close box all ask the command to stop at its next step, which the dialog
// says at once. The main window waits for the dialog; the exchange log does
// not, so that it can be watched, scrolled and saved meanwhile.
class CommandDialog : public QDialog {
    Q_OBJECT

  public:
    // True while this dialog's command runs.
    bool Running() const { return running_; }
    // Escape and the close box stop a running command instead of closing.
    void reject() override;

  public slots:
    void StopClick();

  protected:
    // `owner`: the main window, which waits while the dialog is up.
    CommandDialog(TComPortClass& exchange, UiServices& services, CommandRunner& runner,
                  QWidget& owner);

    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

    // True when the port is open; else the exchange's own message for a
    // closed port, for the device of the main window.
    bool PortReady();
    // Heads the exchange log's lines of the command that begins now.
    void HeadLog(const std::string& title);
    // Runs `command` as the program's one command, the controls set for it
    // while it runs and back afterwards, whatever ends it.
    void RunCommand(const std::function<void()>& command);
    // Between two steps of the command: the windows paint and "Стоп" is
    // taken. True once a stop has been asked.
    bool NextStep();
    bool StopAsked() const;
    // Sets the controls for the state: idle, running, or stopping.
    virtual void UpdateControls() = 0;
    // Says that the command will stop at its next step.
    virtual void ShowStopping() = 0;

    TComPortClass& exchange_;
    UiServices& services_;

  private:
    CommandRunner& runner_;
    QWidget& owner_;
    bool running_ = false;
};

// The text a dialog shows from a stop being asked until the command stops.
inline constexpr char kStoppingText[] = "Останавливается…";
