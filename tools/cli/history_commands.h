#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cli_options.h"

namespace cli {

// The archive file by the name rule of the other commands (".dat" added to
// a name without an extension, any other extension refused), as a full path.
std::optional<std::filesystem::path> ArchivePathOf(const std::string& file);

// The arguments after "history": the rows of a history, or, after
// "import", files to merge into one, or, after "check", the history to
// check.
ParsedCommand ParseHistory(const std::vector<std::string>& args);

std::string HistoryUsageText();
std::string HistoryHelpText();

int RunHistory(const HistoryOptions& options);
int RunHistory(const HistoryImportOptions& options);
int RunHistory(const HistoryCheckOptions& options);

}  // namespace cli
