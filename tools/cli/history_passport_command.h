#pragma once

#include <string>
#include <vector>

#include "cli_options.h"

namespace cli {

// The arguments after "history passport".
ParsedCommand ParsePassport(const std::vector<std::string>& args);

std::string PassportUsageText();
// The passport's part of the history's help.
std::string PassportHelpText();

int RunHistory(const HistoryPassportOptions& options);

}  // namespace cli
