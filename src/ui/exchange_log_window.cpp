#include "ui/exchange_log_window.h"

#include <QFontDatabase>
#include <QSaveFile>
#include <QScreen>
#include <QScrollBar>
#include <algorithm>

#include "platform/utf8_path.h"
#include "ui/file_filters.h"
#include "ui/guard.h"

namespace {

// Painting for every step would slow a fast line down; a few times a
// second is live enough to watch.
constexpr qint64 kPaintIntervalMs = 50;

const char* const kLogFileName = "журнал-обмена.txt";

}  // namespace

ExchangeLogWindow::ExchangeLogWindow(UiServices& services, QWidget* parent)
    : QWidget(parent, Qt::Window), services_(services) {
    setupUi(this);
    // Left open, it must not keep the program running once the main window
    // has closed.
    setAttribute(Qt::WA_QuitOnClose, false);
    LogText->setMaximumBlockCount(kMaxLines);
    LogText->setPlaceholderText(
        "Здесь появится каждый запрос к устройствам и ответ на него: при чтении архива "
        "и при поиске устройств.");
    LogText->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    connect(ClearButton, &QPushButton::clicked, this,
            [this] { Guarded(services_.messages, [this] { ClearClick(); }); });
    connect(SaveButton, &QPushButton::clicked, this,
            [this] { Guarded(services_.messages, [this] { SaveClick(); }); });
}

void ExchangeLogWindow::BeginCommand(std::string_view title) { pendingTitle_ = std::string(title); }

void ExchangeLogWindow::HeadPendingCommand() {
    if (!pendingTitle_) return;
    Append(CommandHeading(*pendingTitle_, services_.clock.Now()));
    pendingTitle_.reset();
    formatter_.StartCommand();
}

void ExchangeLogWindow::OnExchangeEvent(const ExchangeEvent& event) {
    HeadPendingCommand();
    Append(formatter_.Format(event));
    // Nothing is on the line during a pause: the windows may take their
    // input, and the pause only grows by the time that takes.
    if (event.kind == ExchangeEventKind::Pause && runner_ != nullptr && runner_->Running()) {
        runner_->Step();
        return;
    }
    PaintNow(event.kind == ExchangeEventKind::Result);
}

void ExchangeLogWindow::OnNote(std::string_view text) {
    // A command that only notes (a create that kept a copy) has its heading too.
    HeadPendingCommand();
    Append(formatter_.FormatNote(text));
    PaintNow(true);
}

void ExchangeLogWindow::ShowBeside(const QWidget& main) {
    if (!placed_) {
        placed_ = true;
        const QRect screen = main.screen()->availableGeometry();
        const QRect mainFrame = main.frameGeometry();
        const QSize frame = mainFrame.size() - main.size();
        const QSize outer = size() + frame;
        const int left = std::min(mainFrame.left(), screen.right() + 1 - outer.width());
        const int top = std::min(mainFrame.bottom() + 1, screen.bottom() + 1 - outer.height());
        move(std::max(left, screen.left()), std::max(top, screen.top()));
    }
    show();
    raise();
    activateWindow();
}

void ExchangeLogWindow::Append(const std::string& line) {
    LogText->appendPlainText(QString::fromStdString(line));
}

void ExchangeLogWindow::PaintNow(bool force) {
    if (!isVisible()) return;
    if (!force && sincePaint_.isValid() && sincePaint_.elapsed() < kPaintIntervalMs) return;
    sincePaint_.start();
    // The request runs on this thread: the window paints now, without
    // handling events. Input waits for the command's next step, between two
    // requests; held back here, the window system would keep a click on
    // "Стоп" until the next event of its own.
    repaint();
}

void ExchangeLogWindow::ClearClick() { LogText->clear(); }

void ExchangeLogWindow::SaveClick() {
    // The next save offers the file saved last, so that a log kept over a
    // session goes to one place.
    // The first save offers the archive file's folder: the log belongs with
    // the files it tells about, not with the program.
    std::string suggested = savedName_;
    if (suggested.empty()) {
        const std::string folder = archiveFolder ? archiveFolder() : std::string();
        suggested = folder.empty() ? kLogFileName
                                   : Utf8Of(PathFromUtf8(folder) / PathFromUtf8(kLogFileName));
    }
    const std::optional<std::string> name =
        services_.fileDialog.ExecuteSave("Сохранение журнала обмена", suggested, kTextFilter);
    if (!name) return;
    savedName_ = *name;
    if (!SaveTo(*name)) {
        services_.messages.Show("Файл журнала не удается записать", "Ошибка", MessageIcon::Error,
                                MessageButtons::Ok);
    }
}

bool ExchangeLogWindow::SaveTo(const std::string& path) const {
    // QSaveFile names the file in UTF-16 on Windows, where a narrow name
    // would take the system's code page and spoil Cyrillic letters; and it
    // replaces the file whole or not at all.
    QSaveFile out(QString::fromStdString(path));
    if (!out.open(QIODevice::WriteOnly)) return false;
    QByteArray text = LogText->toPlainText().toUtf8();
    if (!text.isEmpty()) text += '\n';
    return out.write(text) == text.size() && out.commit();
}
