#include <windows.h>
// windows.h first: shellapi.h needs its types.
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cstdio>

#include "console_output.h"
#include "platform/wide_text.h"
#include "process.h"

namespace cli {

struct Process::Impl {
    UINT outputCodePage = ::GetConsoleOutputCP();
    UINT inputCodePage = ::GetConsoleCP();
};

Process::Process(int, char**) : impl_(std::make_unique<Impl>()) {
    // Text for a console goes to it in UTF-16 (console_output.h); the code
    // pages are set for what else reaches it, and for what is typed.
    // Output to a file or a pipe is UTF-8 as it stands.
    ::SetConsoleOutputCP(CP_UTF8);
    ::SetConsoleCP(CP_UTF8);
    // Lines end in "\n" alone, as on Linux, so that `dump --csv` gives the
    // same bytes everywhere (the viewer's export among them).
    ::_setmode(::_fileno(stdout), _O_BINARY);
    ::_setmode(::_fileno(stderr), _O_BINARY);
    // The narrow arguments are in the system's code page, which loses
    // every letter outside it: the wide ones are taken instead.
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (wide == nullptr) return;
    for (int i = 1; i < count; ++i) arguments_.push_back(Utf8FromWide(wide[i]));
    ::LocalFree(wide);
}

void Process::Start(ProcessNeeds) {}

Process::~Process() {
    // The console is the user's: it gets its code pages back.
    ::SetConsoleOutputCP(impl_->outputCodePage);
    ::SetConsoleCP(impl_->inputCodePage);
}

// A console only: the C library's isatty says yes to NUL too.
bool ErrorIsTerminal() { return Console().IsConsole(stderr); }

}  // namespace cli
