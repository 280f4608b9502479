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
// "import", files to merge into one.
ParsedCommand ParseHistory(const std::vector<std::string>& args);

// The records as `history` prints them: a table of time and bytes, or CSV.
std::string HistoryRowsText(const std::vector<HistoryRecord>& records, bool csv);

std::string HistoryUsageText();
std::string HistoryHelpText();

int RunHistory(const HistoryOptions& options);
int RunHistory(const HistoryImportOptions& options);
int RunHistory(const HistorySyncOptions& options);
int RunHistory(const ServerHistoryOptions& options);
int RunHistory(const ServerInitOptions& options);

}  // namespace cli
