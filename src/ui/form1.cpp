#include "ui/form1.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QShowEvent>
#include <QToolButton>
#include <QWindow>

#include "ui/form_style.h"
#include "ui/guard.h"
#include "ui/port_tools.h"
#include "ui/resources.h"
#include "ui/viewer.h"

TForm1* Form1 = nullptr;

namespace {

constexpr int kToolBarHeight = 29;

}  // namespace

// Label5 and ProgressBar1 as the read command drives them. The command runs
// on this thread from start to end, so each change lets the window paint
// before the next block is fetched; user input waits meanwhile.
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
    static void Paint() { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); }

    TForm1& form_;
};

// Keeps the user's input away from the main window while a read runs: the
// window still paints, but clicks and keys meant for it are dropped rather
// than run once the read is over.
class TForm1::InputBlocker final : public QObject {
  public:
    explicit InputBlocker(TForm1& form) : form_(form) { qApp->installEventFilter(this); }
    ~InputBlocker() override {
        // Input that arrived during the read and was held back reaches the
        // filter now and is dropped with the rest.
        QCoreApplication::processEvents();
        qApp->removeEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!IsUserInput(event->type()) || !BelongsToForm(watched)) return false;
        // An accepted override keeps the key from becoming a shortcut, so
        // that it reaches this filter as a key press and is dropped too.
        if (event->type() == QEvent::ShortcutOverride) event->accept();
        return true;
    }

  private:
    bool BelongsToForm(QObject* object) const {
        if (auto* widget = qobject_cast<QWidget*>(object)) return widget->window() == &form_;
        if (auto* window = qobject_cast<QWindow*>(object)) return window == form_.windowHandle();
        if (auto* action = qobject_cast<QAction*>(object)) {
            for (QObject* shown : action->associatedObjects()) {
                if (BelongsToForm(shown)) return true;
            }
        }
        return false;
    }

    static bool IsUserInput(QEvent::Type type) {
        switch (type) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
            case QEvent::Wheel:
            case QEvent::KeyPress:
            case QEvent::KeyRelease:
            case QEvent::Shortcut:
            case QEvent::ShortcutOverride:
            case QEvent::ContextMenu:
            case QEvent::TouchBegin:
            case QEvent::TouchUpdate:
            case QEvent::TouchEnd:
            case QEvent::TabletPress:
            case QEvent::TabletRelease:
                return true;
            default:
                return false;
        }
    }

    TForm1& form_;
};

TForm1::TForm1(UiServices& services)
    : ComPortClass(
          services.messages, services.clock,
          // Asked for by the exchange when the port is lost. Queued,
          // so that the command that noticed it finishes first.
          [this] { QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection); }),
      services_(services),
      progress_(std::make_unique<ProgressView>(*this)) {
    InitUiResources();
    setupUi(this);
    PinFontsToPixels(this);
    ArrangeToolBar();
    BindActions();
    portTools_ = std::make_unique<PortTools>(*this, services_);

    ::ComPort1 = &ComPort1;

    // The first control of the tab order has the focus when the window comes up.
    Button2->setFocus();
    Guarded(services_.messages, [this] { FormCreate(this); });
}

TForm1::~TForm1() {
    if (::ComPort1 == &ComPort1) ::ComPort1 = nullptr;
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
}

void TForm1::RunCommand(const std::function<void()>& command) {
    ++commandDepth_;
    Guarded(services_.messages, command);
    --commandDepth_;
    if (commandDepth_ == 0 && closePending_) {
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

void TForm1::CBoxUstrClick(QObject*) { DeviceIndex = CBoxUstr->currentText().toInt() - 1; }

void TForm1::Button2Click(QObject*) {
    RunCommand([this] {
        portTools_->BeginCommand("Чтение архива, устройство " + std::to_string(DeviceIndex + 1) +
                                 ", порт " + ComPortClass.PortName);
        InputBlocker blocker(*this);
        ArchiveCommandContext context(services_.fileDialog, services_.messages, *progress_,
                                      ComPortClass);
        try {
            ReadArchiveCommand(context);
        } catch (...) {
            // An exception (a lost port, say) ends the read at once. The
            // status line and the bar would go on telling the user that a
            // read runs, so they go before the exception box comes up.
            progress_->HideProgress();
            progress_->HideStatus();
            throw;
        }
    });
}

void TForm1::CreatFileClick(QObject*) {
    RunCommand([this] {
        ArchiveCommandContext context(services_.fileDialog, services_.messages, *progress_,
                                      ComPortClass);
        CreateArchiveCommand(context);
    });
}

void TForm1::ViewArchiveClick(QObject*) {
    RunCommand([this] {
        ArchiveCommandContext context(services_.fileDialog, services_.messages, *progress_,
                                      ComPortClass);
        ViewArchiveFile(context, this);
    });
}
