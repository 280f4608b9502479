#pragma once

#include <QApplication>
#include <exception>
#include <utility>

#include "platform/exception.h"
#include "platform/messages.h"

// Shows an exception that ended a handler in the application's exception
// box. Qt must never see an exception pass through its event delivery.
void ReportHandlerException(MessageBoxes& messages, std::exception_ptr error);

// Runs one event handler: an exception it raises ends the handler and is
// shown in the exception box; the program goes on.
template <typename Handler>
void Guarded(MessageBoxes& messages, Handler&& handler) noexcept {
    try {
        std::forward<Handler>(handler)();
    } catch (...) {
        ReportHandlerException(messages, std::current_exception());
    }
}

// The application object. Every handler of the windows is guarded on its
// own; notify is the last net for anything that slips past them.
class TApplication : public QApplication {
  public:
    TApplication(int& argc, char** argv);

    // The boxes in which notify shows an exception; none: nothing is shown.
    void SetExceptionBoxes(MessageBoxes* messages) { messages_ = messages; }

    bool notify(QObject* receiver, QEvent* event) override;

  private:
    MessageBoxes* messages_ = nullptr;
};
