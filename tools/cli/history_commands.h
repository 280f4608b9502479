#pragma once

#include <string>
#include <vector>

#include "cli_options.h"

namespace cli {

// The arguments after "history": the rows of a history, or, after
// "import", files to merge into one.
ParsedCommand ParseHistory(const std::vector<std::string>& args);

std::string HistoryUsageText();
std::string HistoryHelpText();

int RunHistory(const HistoryOptions& options);
int RunHistory(const HistoryImportOptions& options);

}  // namespace cli
