#include <unistd.h>

#include <QCoreApplication>

#include "process.h"

namespace cli {

struct Process::Impl {
    Impl(int& argc, char** argv) : app(argc, argv) {}
    // The serial port needs an application object; no event loop runs.
    QCoreApplication app;
};

Process::Process(int argc, char** argv) : arguments_(argv + 1, argv + argc) {
    static int appArgc = 1;
    impl_ = std::make_unique<Impl>(appArgc, argv);
}

Process::~Process() = default;

bool ErrorIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

}  // namespace cli
