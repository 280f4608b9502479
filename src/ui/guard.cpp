#include "ui/guard.h"

namespace {

// A throw of something that is no exception class carries no message.
const char* const kUnknownError = "Неизвестная ошибка";

}  // namespace

void ReportHandlerException(MessageBoxes& messages, std::exception_ptr error) {
    try {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            messages.ShowException(e.what());
        } catch (...) {
            messages.ShowException(kUnknownError);
        }
    } catch (...) {
        // The exception box itself failed (out of memory, say); nothing
        // further can be shown, and Qt must still not see it.
    }
}

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        if (messages_ != nullptr) ReportHandlerException(*messages_, std::current_exception());
    }
    return false;
}
