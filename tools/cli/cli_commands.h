#pragma once

#include "cli_options.h"

namespace cli {

// Each runs one subcommand through the same archive command code as the
// main window, with the terminal in place of the window's boxes, dialog and
// progress bar, and returns the process exit code. A QCoreApplication must
// exist (the serial port needs it).
int RunCreate(const CreateOptions& options);
int RunRead(const ReadOptions& options);
int RunDump(const DumpOptions& options);

}  // namespace cli
