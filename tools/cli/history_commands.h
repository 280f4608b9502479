#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cli_options.h"

namespace cli {

// The archive file rule of the other commands for a history's archive
// file: ".dat" is added to a name without an extension, and any other
// extension refused. The full name.
std::optional<std::filesystem::path> ArchiveName(const std::string& file);

// The arguments after "history": the rows of a history, or, after
// "import", files to merge into one.
ParsedCommand ParseHistory(const std::vector<std::string>& args);

std::string HistoryUsageText();
std::string HistoryHelpText();

int RunHistory(const HistoryOptions& options);
int RunHistory(const HistoryImportOptions& options);

}  // namespace cli
