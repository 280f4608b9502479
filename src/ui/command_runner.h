#pragma once

#include <QObject>
#include <QPointer>
#include <functional>

#include "platform/messages.h"

class QWidget;

// The one way a command runs in the window: the read and the create of the
// main window, the device scan and the batch read. Commands run on the GUI
// thread from start to end; the runner lets one run at a time, keeps the
// user's input away from the main window meanwhile (dropped, never run once
// the command is over), lets the windows paint and the other windows take
// their input between the command's steps (a dialog's "Стоп", the exchange
// log's scroll bar and "Сохранить…"), carries a request to stop, and says
// when a command has ended so that the window shows the port as it is now.
class CommandRunner final : public QObject {
    Q_OBJECT

  public:
    // `window`: the main window, whose input waits for no command.
    CommandRunner(MessageBoxes& messages, QWidget& window);
    ~CommandRunner() override;
    CommandRunner(const CommandRunner&) = delete;
    CommandRunner& operator=(const CommandRunner&) = delete;

    bool Running() const { return running_; }

    // Runs `command` now, guarded: an exception it raises ends it and is
    // shown in the exception box. Refused, with nothing run, while another
    // command runs. Finished is emitted once it has returned, however.
    bool Run(const std::function<void()>& command);

    // Between two steps of the running command (a block, a device number):
    // the windows paint and take the input that waits for them.
    void Step();

    // Asks the running command to stop at its next step; nothing when none
    // runs. A new command starts with no stop asked.
    void RequestStop();
    bool StopRequested() const { return stopRequested_; }

    bool eventFilter(QObject* watched, QEvent* event) override;

  signals:
    void Finished();

  private:
    bool BelongsToWindow(QObject* object) const;

    MessageBoxes& messages_;
    QPointer<QWidget> window_;
    bool running_ = false;
    bool stopRequested_ = false;
    bool stepped_ = false;
};
