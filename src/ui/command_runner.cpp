#include "ui/command_runner.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>

#include "ui/guard.h"

namespace {

bool IsUserInput(QEvent::Type type) {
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

}  // namespace

CommandRunner::CommandRunner(MessageBoxes& messages, QWidget& window)
    : messages_(messages), window_(&window) {}

CommandRunner::~CommandRunner() {
    if (running_) qApp->removeEventFilter(this);
}

bool CommandRunner::Run(const std::function<void()>& command) {
    if (running_) return false;
    running_ = true;
    stopRequested_ = false;
    stepped_ = false;
    qApp->installEventFilter(this);
    Guarded(messages_, command);
    // Input that arrived after the last step of a long command reaches the
    // filter now and is dropped with the rest. A command without steps
    // (opening a viewer) held nothing back.
    if (stepped_) QCoreApplication::processEvents();
    qApp->removeEventFilter(this);
    running_ = false;
    stopRequested_ = false;
    emit Finished();
    return true;
}

void CommandRunner::Step() {
    stepped_ = true;
    QCoreApplication::processEvents();
}

void CommandRunner::RequestStop() {
    if (running_) stopRequested_ = true;
}

bool CommandRunner::eventFilter(QObject* watched, QEvent* event) {
    if (!IsUserInput(event->type()) || !BelongsToWindow(watched)) return false;
    // An accepted override keeps the key from becoming a shortcut, so that
    // it reaches this filter as a key press and is dropped too.
    if (event->type() == QEvent::ShortcutOverride) event->accept();
    return true;
}

bool CommandRunner::BelongsToWindow(QObject* object) const {
    if (window_ == nullptr) return false;
    if (auto* widget = qobject_cast<QWidget*>(object)) return widget->window() == window_;
    if (auto* window = qobject_cast<QWindow*>(object)) return window == window_->windowHandle();
    if (auto* action = qobject_cast<QAction*>(object)) {
        for (QObject* shown : action->associatedObjects()) {
            if (BelongsToWindow(shown)) return true;
        }
    }
    return false;
}
