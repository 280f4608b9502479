#pragma once

#include <QElapsedTimer>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>

#include "exchange/exchange_log.h"
#include "exchange/exchange_observer.h"
#include "ui/command_runner.h"
#include "ui/services.h"
#include "ui_exchange_log_window.h"

// "Журнал обмена": what went over the line, one line per step of the
// exchange, kept while the program runs whether the window is shown or not.
// A non-modal window; the commands run on the GUI thread, so while it is
// shown it paints itself as lines come in, as the progress bar does.
class ExchangeLogWindow : public QWidget, public ExchangeObserver, public Ui_ExchangeLogWindow {
    Q_OBJECT

  public:
    // Older lines give way beyond this many, so that a long session keeps
    // its memory bounded.
    static constexpr int kMaxLines = 20'000;

    ExchangeLogWindow(UiServices& services, QWidget* parent);

    // The next step of the exchange, or the next note, starts a new command
    // under this title: a heading line, and times counted from 0 again.
    // Nothing is written for a command that never reaches the log.
    void BeginCommand(std::string_view title) override;

    // The runner of the window's commands: the pause before each request is
    // one of its steps, so that a "Стоп" is taken at once, not only after a
    // request that may take seconds of repeats. None: the log only paints.
    void SetRunner(CommandRunner* runner) { runner_ = runner; }

    void OnExchangeEvent(const ExchangeEvent& event) override;
    // A command's note, such as the backup a read kept, as its own line.
    void OnNote(std::string_view text) override;

    // Writes the log as plain text, one line per entry; false when the file
    // cannot be written.
    bool SaveTo(const std::string& path) const;

    // Shows the window and brings it forward; the first time below `main`,
    // so that both can be watched, and within the screen.
    void ShowBeside(const QWidget& main);

    // The folder of the archive file in use (empty for none), where the
    // first save of the log starts.
    std::function<std::string()> archiveFolder;

  public slots:
    void ClearClick();
    void SaveClick();

  private:
    void Append(const std::string& line);
    // Writes the heading of a command begun, if one waits.
    void HeadPendingCommand();
    void PaintNow(bool force);

    UiServices& services_;
    ExchangeLogFormatter formatter_;
    std::optional<std::string> pendingTitle_;
    std::string savedName_;
    QElapsedTimer sincePaint_;
    bool placed_ = false;
    CommandRunner* runner_ = nullptr;
};
