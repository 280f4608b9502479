#include <unistd.h>

#include <QCoreApplication>
#include <QGuiApplication>

#include "process.h"

namespace cli {

namespace {

// Qt's own warnings (a missing XDG_RUNTIME_DIR, a font it substitutes)
// would mix English into the command's messages on standard error; the
// errors that end a program still get through.
void QuietQtMessages(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtCriticalMsg || type == QtFatalMsg) {
        qInstallMessageHandler(nullptr);
        qt_message_output(type, context, text);
    }
}

}  // namespace

struct Process::Impl {
    char** argv = nullptr;
    // The serial port needs an application object; no event loop runs.
    std::unique_ptr<QCoreApplication> app;
};

Process::Process(int argc, char** argv)
    : impl_(std::make_unique<Impl>()), arguments_(argv + 1, argv + argc) {
    impl_->argv = argv;
}

void Process::Start(ProcessNeeds needs) {
    if (impl_->app) return;
    if (needs == ProcessNeeds::Plain) {
        static int appArgc = 1;
        impl_->app = std::make_unique<QCoreApplication>(appArgc, impl_->argv);
        return;
    }
    // The platform on the command line of the application object wins over
    // QT_QPA_PLATFORM, so a desktop's setting cannot ask for a screen.
    static char platformOption[] = "-platform";
    static char offscreen[] = "offscreen";
    static char* appArgv[] = {impl_->argv[0], platformOption, offscreen, nullptr};
    static int appArgc = 3;
    qInstallMessageHandler(QuietQtMessages);
    impl_->app = std::make_unique<QGuiApplication>(appArgc, appArgv);
}

Process::~Process() = default;

bool ErrorIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

}  // namespace cli
