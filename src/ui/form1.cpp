#include "ui/form1.h"

#include <QCloseEvent>
#include <QPainter>
#include <QShowEvent>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>
#include <array>
#include <optional>

#include "archive/archive_result.h"
#include "archive/archive_summary.h"
#include "exchange/clock_broadcast.h"
#include "exchange/exchange_log.h"
#include "exchange/exchange_result.h"
#include "platform/utf8_path.h"
#include "serial/make_line.h"
#include "ui/batch_read_dialog.h"
#include "ui/device_scan_dialog.h"
#include "ui/exchange_log_window.h"
#include "ui/form_style.h"
#include "ui/guard.h"
#include "ui/history_import.h"
#include "ui/modal_result.h"
#include "ui/network_port_dialog.h"
#include "ui/obrport.h"
#include "ui/resources.h"
#include "ui/status_text.h"
#include "ui/viewer.h"

TForm1* Form1 = nullptr;
std::int32_t DeviceIndex = 0;
std::string ArchiveFileName;
std::string ArchiveFileExt;

namespace {

constexpr int kToolBarHeight = 29;

// Takes the file a command chose back into the window's own names, however
// the command ends.
class ChosenFileKeeper {
  public:
    explicit ChosenFileKeeper(const ArchiveCommandContext& context) : context_(context) {}
    ~ChosenFileKeeper() {
        ArchiveFileName = context_.fileName;
        ArchiveFileExt = context_.fileExt;
    }
    ChosenFileKeeper(const ChosenFileKeeper&) = delete;
    ChosenFileKeeper& operator=(const ChosenFileKeeper&) = delete;

  private:
    const ArchiveCommandContext& context_;
};

// The settings text for the item `index` of a list; none when nothing, or
// an item the list does not have, is selected.
template <std::size_t N>
const char* ItemText(const std::array<const char*, N>& texts, int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= N) return nullptr;
    return texts[static_cast<std::size_t>(index)];
}

// The port dialog's choice as line settings: a list with nothing selected
// keeps the setting `current` has. None for a speed that is no rate, which
// the speed list never offers.
std::optional<LineSettings> ChosenLineSettings(const PortSettings& choice, LineSettings current) {
    const std::optional<TBaudRate> baud = BaudRateOf(ReadSettingNumber(choice.speed.c_str()));
    if (!baud) return std::nullopt;
    current.baud = *baud;
    if (const char* parity = ItemText(kParityTexts, choice.parityIndex)) {
        current.parity = ParityOf(parity[0]).value_or(current.parity);
    }
    if (const char* stopBits = ItemText(kStopBitsTexts, choice.stopBitsIndex)) {
        current.stopBits = StopBitsOf(ReadSettingNumber(stopBits)).value_or(current.stopBits);
    }
    current.portName = choice.portName;
    return current;
}

// The read ended by an exception, with its message when it has one.
std::string InterruptedText() {
    std::string text = "Чтение архива прервано";
    try {
        throw;
    } catch (const std::exception& e) {
        text += std::string(": ") + e.what();
    } catch (...) {
    }
    return text;
}

// The box after a read that replaced every record of its file: a slip (the
// file of another device chosen) that the status bar alone would let pass.
std::string ReplacedArchiveBoxText(const ArchiveResult& result) {
    std::string kept = BackupText(result.backupPath);
    // "прежний файл …" opens a sentence here.
    if (kept.starts_with("п")) kept.replace(0, std::string("п").size(), "П");
    return ReplacedArchiveText(result) + ".\n" + kept +
           ".\nВернуть его можно из просмотра этой копии: «Восстановить файл архива из этой "
           "копии…».";
}

}  // namespace

// Plain status text on as many lines as it needs at the present width, up
// to `maxLines`, and hidden while it has none: wrapped between words, its
// paths kept whole or shortened in their folder part (StatusLines). The
// whole text is its tooltip. Plain rather than a label: the window's
// labels are the bold teal captions of its controls.
class TForm1::StatusField final : public QWidget {
  public:
    StatusField(const char* name, int maxLines, QWidget* parent)
        : QWidget(parent), maxLines_(maxLines) {
        setObjectName(name);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        setFixedHeight(fontMetrics().height());
    }

    const QString& Text() const { return text_; }
    // `paths`: the file names in the text, which may hold blanks.
    void SetText(const QString& text, const QStringList& paths = {}) {
        text_ = text;
        paths_ = paths;
        setToolTip(text);
        setAccessibleName(text);
        FitHeight();
        update();
    }

    // The lines as they are painted at the present width.
    QStringList Lines() const {
        const QFontMetrics metrics = fontMetrics();
        return StatusLines(text_, paths_, width(), maxLines_, [&metrics](const QString& piece) {
            return metrics.horizontalAdvance(piece);
        });
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::WindowText));
        const int lineHeight = fontMetrics().height();
        int top = 0;
        for (const QString& line : Lines()) {
            painter.drawText(QRect(0, top, width(), lineHeight), Qt::AlignLeft | Qt::AlignVCenter,
                             line);
            top += lineHeight;
        }
    }
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        FitHeight();
    }

  private:
    // As high as its lines; a field with no text takes no room.
    void FitHeight() {
        const auto lines = static_cast<int>(Lines().size());
        if (lines > 0) setFixedHeight(lines * fontMetrics().height());
        // A field that was never laid out has no width yet: its text shows
        // once it has one.
        setVisible(lines > 0 || (!text_.isEmpty() && width() <= 0));
    }

    int maxLines_;
    QString text_;
    QStringList paths_;
};

// Label5 and ProgressBar1 as the read command drives them. The command runs
// on this thread from start to end, so each change is a step of the runner:
// the window paints before the next block is fetched, and its input is
// dropped meanwhile.
class TForm1::ProgressView final : public ArchiveProgressView {
  public:
    explicit ProgressView(TForm1& form) : form_(form) {}

    void ShowStatus(const std::string& text) override {
        form_.Label5->setText(QString::fromStdString(text));
        form_.Label5->show();
        Paint();
    }
    void SetStatusText(const std::string& text) override {
        form_.Label5->setText(QString::fromStdString(text));
        Paint();
    }
    void HideStatus() override {
        form_.Label5->hide();
        Paint();
    }
    void StartProgress(int maximum) override {
        form_.ProgressBar1->setRange(0, maximum);
        form_.ProgressBar1->setValue(0);
        form_.ProgressBar1->show();
        Paint();
    }
    void StepProgress() override {
        form_.ProgressBar1->setValue(form_.ProgressBar1->value() + 1);
        // The bar repaints itself only every few steps; each block shows.
        form_.ProgressBar1->update();
        Paint();
    }
    void HideProgress() override {
        form_.ProgressBar1->hide();
        Paint();
    }

  private:
    void Paint() { form_.runner_->Step(); }

    TForm1& form_;
};

// The port dialog's way to this window's port and exchange: no more than
// the dialog's own steps need, so that it never sets the settings texts.
class TForm1::DialogPortLink final : public PortDialogLink {
  public:
    explicit DialogPortLink(TForm1& form) : form_(form) {}

    bool PortOpen() const override { return form_.ComPort1.Connected(); }
    void ClosePort() override { form_.ComPortClass.ClosePort(); }
    void ReopenPort() override { form_.ComPortClass.ApplySettings(); }
    void TakeExchangeSettings(const ExchangeSettings& settings) override {
        form_.ApplyExchangeSettings(settings);
    }

  private:
    TForm1& form_;
};

TForm1::TForm1(UiServices& services)
    : ComPortClass(
          ComPort1, services.messages, services.clock,
          // Asked for by the exchange when the port is lost. Queued,
          // so that the command that noticed it finishes first.
          [this] { QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection); }),
      services_(services),
      runner_(std::make_unique<CommandRunner>(services.messages, *this)),
      progress_(std::make_unique<ProgressView>(*this)),
      portLink_(std::make_unique<DialogPortLink>(*this)) {
    InitUiResources();
    setupUi(this);
    PinFontsToPixels(this);
    ArrangeToolBar();
    BuildStatusBar();
    BindActions();
    BuildTools();

    // The first control of the tab order has the focus when the window comes up.
    Button2->setFocus();
    Guarded(services_.messages, [this] { FormCreate(this); });
}

PortDialogLink& TForm1::PortLink() { return *portLink_; }

TForm1::~TForm1() {
    if (ComPortClass.Observer() == log_.get()) ComPortClass.SetObserver(nullptr);
}

ArchiveCommandContext TForm1::CommandContext() {
    ArchiveCommandContext context(services_.fileDialog, services_.messages, *progress_,
                                  ComPortClass);
    context.deviceIndex = DeviceIndex;
    context.fileName = ArchiveFileName;
    context.fileExt = ArchiveFileExt;
    return context;
}

void TForm1::ArrangeToolBar() {
    ToolBar1->setFixedHeight(kToolBarHeight);
    ToolBar1->setContextMenuPolicy(Qt::PreventContextMenu);
    ToolBar1->toggleViewAction()->setEnabled(false);
    if (auto* button = ToolBar1->widgetForAction(AOpenFile)) button->setObjectName("ToolButton1");
    if (auto* button = ToolBar1->widgetForAction(APort)) button->setObjectName("ToolButton5");
    // The gaps of the row: one between the two buttons, two at its end.
    const auto gap = [this](const char* name, int width) {
        auto* spacer = new QWidget(ToolBar1);
        spacer->setObjectName(name);
        spacer->setFixedWidth(width);
        return spacer;
    };
    ToolBar1->insertWidget(APort, gap("ToolButton4", 42));
    ToolBar1->addWidget(gap("ToolButton8", 25));
    ToolBar1->addWidget(gap("ToolButton3", 33));
    // The viewer came later than the row; it follows the row's end.
    ToolBar1->addAction(AViewArchive);
    if (auto* button = ToolBar1->widgetForAction(AViewArchive)) {
        button->setObjectName("ToolButton2");
    }
    for (QToolButton* button : ToolBar1->findChildren<QToolButton*>()) {
        button->setFocusPolicy(Qt::NoFocus);
    }
}

void TForm1::BuildStatusBar() {
    QStatusBar* bar = statusBar();
    bar->setObjectName("StatusBar1");
    bar->setSizeGripEnabled(false);
    auto* lines = new QWidget(bar);
    auto* layout = new QVBoxLayout(lines);
    layout->setContentsMargins(2, 1, 2, 2);
    layout->setSpacing(0);
    statusPort_ = new StatusField("StatusPort", 2, lines);
    statusOutcome_ = new StatusField("StatusOutcome", 4, lines);
    // The line for the copy a command keeps of the file it replaces.
    statusBackup_ = new StatusField("StatusBackup", 2, lines);
    // Why the history beside the file did not take the read: it names the
    // history file and the reason, too long for the end of the outcome.
    statusHistory_ = new StatusField("StatusHistory", 3, lines);
    layout->addWidget(statusPort_);
    layout->addWidget(statusOutcome_);
    layout->addWidget(statusBackup_);
    layout->addWidget(statusHistory_);
    bar->addWidget(lines, 1);
    // A line lost in any command, the window's or a dialog's, shows at once.
    comPort_->onLostChanged = [this] { UpdateStatusBar(); };
    UpdateStatusBar();
    statusOutcome_->hide();
    statusBackup_->hide();
    statusHistory_->hide();
}

void TForm1::UpdateStatusBar() {
    const QString port = PortStatusText(
        ComPort1.Connected(), QString::fromStdString(comPort_->LostPort()),
        QString::fromUtf8(ComPortClass.PortName), QString::fromUtf8(ComPortClass.BaudText),
        QString::fromUtf8(ComPortClass.ParityText), QString::fromUtf8(ComPortClass.StopBitsText));
    statusPort_->SetText(port + QStringLiteral(" · устройство № %1").arg(DeviceIndex + 1));
}

void TForm1::ShowOutcome(const std::string& outcome, const std::string& backupName,
                         const std::string& fileName) {
    QStringList paths;
    for (const std::string* path : {&fileName, &backupName}) {
        if (!path->empty()) paths << QString::fromStdString(*path);
    }
    statusOutcome_->SetText(QString::fromStdString(outcome), paths);
    statusBackup_->SetText(
        backupName.empty() ? QString() : QString::fromStdString(BackupText(backupName)), paths);
    statusHistory_->SetText(QString());
}

void TForm1::ShowOutcome(const ArchiveResult& result) {
    ShowOutcome(ArchiveOutcomeText(result, kCreateArchiveHint, HistoryNote::Apart),
                result.backupPath, result.fileName);
    if (!result.history || HistoryNotUpdatedText(*result.history).empty()) return;
    statusHistory_->SetText(QString::fromStdString(HistoryNotUpdatedText(*result.history)),
                            {QString::fromStdString(Utf8Of(result.history->historyFile))});
}

QString TForm1::StatusPortText() const { return statusPort_->Text(); }
QString TForm1::StatusOutcomeText() const { return statusOutcome_->Text(); }
QString TForm1::StatusBackupText() const { return statusBackup_->Text(); }
QString TForm1::StatusHistoryText() const { return statusHistory_->Text(); }

void TForm1::BindActions() {
    // The help menu is never shown; its one item has no command.
    N3Help->menuAction()->setVisible(false);
    N3Help->setEnabled(false);

    connect(AOpenFile, &QAction::triggered, this, [this] { CreatFileClick(AOpenFile); });
    connect(APort, &QAction::triggered, this, [this] { PortClick(APort); });
    connect(AViewArchive, &QAction::triggered, this, [this] { ViewArchiveClick(AViewArchive); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(Button2); });
    connect(CBoxUstr, &QComboBox::activated, this,
            [this] { Guarded(services_.messages, [this] { CBoxUstrClick(CBoxUstr); }); });
    connect(runner_.get(), &CommandRunner::Finished, this, &TForm1::CommandFinished);
}

void TForm1::BuildTools() {
    log_ = std::make_unique<ExchangeLogWindow>(services_, nullptr);
    log_->setObjectName("ExchangeLog");
    log_->archiveFolder = [] {
        return ArchiveFileName.empty() ? std::string()
                                       : Utf8Of(PathFromUtf8(ArchiveFileName).parent_path());
    };
    log_->SetRunner(runner_.get());
    ComPortClass.SetObserver(log_.get());
    scan_ = std::make_unique<DeviceScanDialog>(ComPortClass, services_, *runner_, *this);
    scan_->setObjectName("DeviceScan");
    batch_ = std::make_unique<BatchReadDialog>(ComPortClass, services_, *runner_, *this);
    batch_->setObjectName("BatchRead");

    const auto item = [this](const char* name, const char* text,
                             void (TForm1::*handler)(QObject*)) {
        auto* action = new QAction(text, this);
        action->setObjectName(name);
        connect(action, &QAction::triggered, this, [this, action, handler] {
            Guarded(services_.messages, [this, action, handler] { (this->*handler)(action); });
        });
        return action;
    };
    AExchangeLog = item("AExchangeLog", "Журнал обмена", &TForm1::ExchangeLogClick);
    AScanDevices = item("AScanDevices", "Поиск устройств…", &TForm1::ScanDevicesClick);
    ABatchRead = item("ABatchRead", "Чтение нескольких устройств…", &TForm1::BatchReadClick);
    // After the port command, which stays the first item of its menu, and
    // after the items of the menu "Файл", which keep their places.
    N1->addAction(AExchangeLog);
    N1->addAction(AScanDevices);
    ANetworkPort = item("ANetworkPort", "Сетевой порт…", &TForm1::NetworkPortClick);
    N1->addAction(ANetworkPort);
    ASetClock = item("ASetClock", "Установить время устройств…", &TForm1::SetClockClick);
    ASetClock->setToolTip(
        QStringLiteral("Отправить время компьютера всем устройствам линии (устройства на эту "
                       "команду не отвечают)"));
    N1->addAction(ASetClock);
    // A window of its own, like the scan's, not one of this window's controls.
    network_ = std::make_unique<NetworkPortDialog>();
    network_->setWindowModality(Qt::ApplicationModal);
    network_->setObjectName("NetworkPort");
    N1File->addAction(ABatchRead);
    AAddToHistory = item("AAddToHistory", "Добавить в историю…", &TForm1::AddToHistoryClick);
    AAddToHistory->setToolTip(
        QStringLiteral("Добавить записи старых файлов архива и копий в историю файла архива"));
    N1File->addAction(AAddToHistory);
    AServerSettings = item("AServerSettings", "Сервер истории…", &TForm1::ServerSettingsClick);
    AServerSettings->setToolTip(
        QStringLiteral("Общий сервер PostgreSQL, на который передаются записи каждого чтения"));
    AServerHistory = item("AServerHistory", "История с сервера…", &TForm1::ServerHistoryClick);
    N1File->addAction(AServerSettings);
    N1File->addAction(AServerHistory);
    chooseServer = [this](const ServerSettings& current) {
        return ChooseServerInDialog(current, this);
    };
    chooseServerDevice = [this](const std::vector<ServerDeviceSpan>& devices) {
        return ChooseServerDeviceInDialog(devices, this);
    };
}

void TForm1::RunCommand(const std::function<void()>& command) { runner_->Run(command); }

void TForm1::CommandFinished() {
    // A command may have opened, closed or lost the port.
    UpdateStatusBar();
    if (closePending_) {
        closePending_ = false;
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    }
}

void TForm1::closeEvent(QCloseEvent* event) {
    // A close asked for while a command runs takes effect once it is done.
    if (CommandRunning()) {
        closePending_ = true;
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

void TForm1::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Centred once, when the frame around the window is known.
    if (!shownBefore_ && !event->spontaneous()) {
        shownBefore_ = true;
        CenterOnScreen(this);
    }
}

void TForm1::FormCreate(QObject*) {
    CBoxUstr->setCurrentIndex(0);
    DeviceIndex = CBoxUstr->currentText().toInt() - 1;
}

void TForm1::CBoxUstrClick(QObject*) {
    DeviceIndex = CBoxUstr->currentText().toInt() - 1;
    UpdateStatusBar();
}

void TForm1::Button2Click(QObject*) {
    RunCommand([this] {
        BeginCommandOf(
            ComPortClass.Observer(),
            ReadCommandTitle(DeviceIndex + 1, std::string("порт ") + ComPortClass.PortName));
        ArchiveCommandContext context = CommandContext();
        const ChosenFileKeeper keeper(context);
        std::exception_ptr portFailure;
        try {
            const ArchiveResult result = ReadArchiveCommand(context);
            ShowOutcome(result);
            if (ReplacedEveryRecord(result)) {
                services_.messages.Show(ReplacedArchiveBoxText(result), kArchiveOpenTitle,
                                        MessageIcon::Warning, MessageButtons::Ok);
            }
            SendReadToServer(result);
            portFailure = result.portFailure;
        } catch (...) {
            ShowOutcome(InterruptedText(), {}, {});
            // An exception ends the read at once. The status line and the
            // bar would go on telling the user that a read runs, so they go
            // before the exception box comes up.
            progress_->HideProgress();
            progress_->HideStatus();
            throw;
        }
        // The file holds what was read and the status bar says how far it
        // came; the lost port ends the command in the exception box, as it
        // always has.
        if (portFailure) std::rethrow_exception(portFailure);
    });
}

// The port command: shows the port dialog until it is confirmed or given
// up, then opens the port with the chosen settings.
void TForm1::PortClick(QObject*) {
    RunCommand([this] {
        for (;;) {
            const int result = FormPort->exec();
            if (result == kModalOk) break;
            if (result == kModalRefused &&
                services_.messages.Show("Ошибочные данные ", "Ошибка", MessageIcon::Error,
                                        MessageButtons::RetryCancel) == MessageResult::Retry) {
                continue;
            }
            return;
        }
        ApplyPortSettings(FormPort->Settings());
    });
}

void TForm1::ApplyPortSettings(const PortSettings& settings) {
    if (networkLine_) {
        // The port command's line is the serial port.
        comPort_->SetLine(MakeSystemPort());
        networkLine_ = false;
    }
    // The texts take the settings before the port is tried, and keep them
    // when it does not open; a name too long for its field is refused like
    // a missing port.
    const std::optional<LineSettings> chosen =
        ChosenLineSettings(settings, ComPortClass.TextSettings().settings);
    if (!chosen) ComPortClass.ClosePort();
    if (!chosen || ComPortClass.Open(*chosen) != LineOpening::Opened) {
        ComPortClass.ShowExchangeError(DeviceIndex, ExchangeResult(ExchangeOutcome::PortNotOpened));
    }
}

void TForm1::NetworkPortClick(QObject*) {
    RunCommand([this] {
        NetworkPortSettings shown{
            usedAddresses_.empty() ? LineAddress{LineKind::Tcp, {}, 4001} : usedAddresses_.front(),
            ComPort1.NetTimeoutMs};
        network_->Show(shown, usedAddresses_);
        if (network_->exec() != QDialog::Accepted) return;
        ApplyNetworkPort(network_->Settings());
    });
}

void TForm1::ApplyNetworkPort(const NetworkPortSettings& settings) {
    ComPortClass.ClosePort();
    comPort_->SetLine(MakeLine(settings.address));
    networkLine_ = true;
    ComPort1.NetTimeoutMs = settings.netTimeoutMs;
    std::erase(usedAddresses_, settings.address);
    usedAddresses_.insert(usedAddresses_.begin(), settings.address);
    LineSettings line = ComPortClass.TextSettings().settings;
    line.portName = settings.address.Text();
    try {
        if (ComPortClass.Open(line, PortErrors::Raise) != LineOpening::Opened) {
            ComPortClass.ShowExchangeError(DeviceIndex,
                                           ExchangeResult(ExchangeOutcome::PortNotOpened));
        }
    } catch (const EComPort& e) {
        services_.messages.Show(e.Message(), "Ошибка", MessageIcon::Error, MessageButtons::Ok);
    }
    UpdateStatusBar();
}

void TForm1::ApplyExchangeSettings(const ExchangeSettings& settings) {
    ComPortClass.SetRepeats1(settings.repeats1);
    ComPortClass.SetRepeats2(settings.repeats2);
    ComPortClass.SetTxDelay(settings.txDelayMs);
    ComPortClass.SetRxDelay(settings.rxDelayMs);
}

void TForm1::CreatFileClick(QObject*) {
    RunCommand([this] {
        ArchiveCommandContext context = CommandContext();
        const ChosenFileKeeper keeper(context);
        const ArchiveResult result = CreateArchiveCommand(context);
        ShowOutcome(result);
    });
}

void TForm1::ViewArchiveClick(QObject*) {
    RunCommand([this] {
        ArchiveCommandContext context = CommandContext();
        const ChosenFileKeeper keeper(context);
        ViewArchiveFile(context, this);
    });
}

void TForm1::AddToHistoryClick(QObject*) {
    RunCommand([this] {
        const std::string outcome = AddFilesToHistory(services_.fileDialog, services_.messages,
                                                      services_.clock, ArchiveFileName);
        if (!outcome.empty()) ShowOutcome(outcome, {}, {});
    });
}

void TForm1::ExchangeLogClick(QObject*) { log_->ShowBeside(*this); }

void TForm1::ScanDevicesClick(QObject*) {
    if (scan_->exec() != QDialog::Accepted || !scan_->ChosenDevice()) return;
    // As if the user had picked the number in the device box.
    CBoxUstr->setCurrentIndex(*scan_->ChosenDevice() - 1);
    CBoxUstrClick(CBoxUstr);
}

void TForm1::BatchReadClick(QObject*) {
    // A folder beside the archive file last chosen, the first time.
    if (!ArchiveFileName.empty()) {
        batch_->OfferFolder(Utf8Of(PathFromUtf8(ArchiveFileName).parent_path()));
    }
    // The devices the last scan found, rather than the list's example.
    std::vector<int> found;
    for (const ScanFinding& finding : scan_->Findings()) found.push_back(finding.device);
    batch_->OfferDevices(found);
    batch_->exec();
}

void TForm1::SendReadToServer(const ArchiveResult& result) {
    if (!Server.Enabled() || !result.history || !result.history->updated) return;
    const std::string site =
        Server.site.empty() ? Utf8Of(PathFromUtf8(result.fileName).stem()) : Server.site;
    const QString before = statusOutcome_->Text();
    statusOutcome_->SetText(before + QStringLiteral("\nпередача записей на сервер истории…"), {});
    runner_->Step();
    const ServerSend send = SendHistoryToServer(
        Server.conninfo, result.history->historyFile, {site, result.deviceIndex + 1},
        {result.portName + ", " + LineDescription(ComPort1)});
    statusOutcome_->SetText(before + "\n" + QString::fromStdString(ServerSendText(send)),
                            {QString::fromStdString(result.fileName)});
}

void TForm1::ServerSettingsClick(QObject*) {
    if (const std::optional<ServerSettings> chosen = chooseServer(Server)) Server = *chosen;
}

void TForm1::ServerHistoryClick(QObject*) {
    RunCommand([this] {
        if (!Server.Enabled()) {
            services_.messages.Show("Сервер истории не задан: Файл → Сервер истории…",
                                    "История с сервера", MessageIcon::Information,
                                    MessageButtons::Ok);
            return;
        }
        const auto devices = LoadServerDevices(Server.conninfo);
        if (!devices) {
            services_.messages.Show(
                ServerFailureText(devices.fault, devices.detail, devices.schemaVersion),
                "История с сервера", MessageIcon::Error, MessageButtons::Ok);
            return;
        }
        const std::optional<ServerDevice> chosen = chooseServerDevice(devices.value);
        if (!chosen) return;
        auto records = LoadServerRecords(Server.conninfo, *chosen, HistoryDate{1, 1, 1},
                                         HistoryDate{9999, 12, 31});
        if (!records) {
            services_.messages.Show(
                ServerFailureText(records.fault, records.detail, records.schemaVersion),
                "История с сервера", MessageIcon::Error, MessageButtons::Ok);
            return;
        }
        // The viewer looks at an archive file and the history beside it: the
        // server's records go into such a pair of our own, an archive file
        // never read into and its history.
        if (!serverCopies_) serverCopies_ = std::make_unique<QTemporaryDir>();
        const std::string name = ServerCopyName(*chosen);
        const std::string archive =
            Utf8Of(PathFromUtf8(serverCopies_->path().toStdString()) / PathFromUtf8(name));
        const std::string problem = WriteServerCopy(archive, records.value);
        if (!problem.empty()) {
            services_.messages.Show(problem, "История с сервера", MessageIcon::Error,
                                    MessageButtons::Ok);
            return;
        }
        ArchiveCommandContext context = CommandContext();
        if (TFormViewer* viewer = TFormViewer::Open(
                archive, {context.messages, context.dialog, context.files}, this)) {
            viewer->SelectSource(ViewerSource::History);
        }
    });
}

// The devices' clock: the computer's time to every device on the open line,
// after a question whose default is No; no device answers, so the words say
// that the time was sent.
void TForm1::SetClockClick(QObject*) {
    RunCommand([this] {
        if (!ComPort1.Connected()) {
            services_.messages.Show(
                "Порт не открыт: выберите его в меню «Порт» (Настройка СОМ порта или Сетевой "
                "порт…)",
                kClockCaption, MessageIcon::Warning, MessageButtons::Ok);
            return;
        }
        const std::string line =
            std::string(ComPortClass.PortName) + ", " + LineDescription(ComPort1);
        if (services_.messages.Show(ClockQuestionText(services_.clock.Now(), line), kClockCaption,
                                    MessageIcon::Question,
                                    MessageButtons::YesNoDefaultNo) != MessageResult::Yes) {
            return;
        }
        BeginCommandOf(ComPortClass.Observer(), std::string(kClockCaption) + ", " + line);
        const ClockBroadcast sent = BroadcastClock(ComPortClass);
        if (sent.code != kResultOk) {
            services_.messages.Show(ExchangeErrorMessage(0, sent.code, ComPortClass.PortName).text,
                                    kClockCaption, MessageIcon::Error, MessageButtons::Ok);
            return;
        }
        const std::string words = ClockSentText(sent.sent);
        ShowOutcome(words, {}, {});
        services_.messages.Show(words, kClockCaption, MessageIcon::Information, MessageButtons::Ok);
    });
}
