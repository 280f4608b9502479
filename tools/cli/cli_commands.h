#pragma once

#include <string>

#include "archive/archive_result.h"
#include "cli_options.h"
#include "platform/messages.h"

namespace cli {

// Each runs one subcommand through the same archive commands as the main
// window, applies the window's file name rule to the name it is given, and
// prints what the window shows in its boxes and progress bar as lines:
// information on standard output, warnings and errors on standard error.
// Each returns the process exit code. A QCoreApplication must exist for
// `read` (the serial port needs it).
int RunCreate(const CreateOptions& options);
int RunRestore(const RestoreOptions& options);
int RunRead(const ReadOptions& options);
int RunDump(const DumpOptions& options);

// A question answered on the terminal (standard input and error).
MessageResult AskUser(const std::string& text, const std::string& caption);

// A line of output on standard output, flushed at once for a script that reads along.
void PrintLine(const std::string& text);

// The exit code of a command that ended so.
int ExitCodeOf(ArchiveOutcome outcome);

}  // namespace cli
