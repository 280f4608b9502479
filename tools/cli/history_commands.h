#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "archive/history_passport.h"
#include "cli_options.h"

namespace cli {

// The archive file by the name rule of the other commands (".dat" added to
// a name without an extension, any other extension refused), as a full path.
std::optional<std::filesystem::path> ArchivePathOf(const std::string& file);

// One option as "--name value" or "--name=value"; false and `error` set
// when its value is missing.
bool TakeValue(const std::vector<std::string>& args, std::size_t* i, const std::string& name,
               std::string* value, std::string* error);
// `arg` is the option `name`, with its value after "=" or without.
bool IsOption(const std::string& arg, const std::string& name);

// The arguments after "history": the rows of a history, or, after
// "import", files to merge into one, after "passport", the device
// passport to show or set, or, after "check", the history to check.
ParsedCommand ParseHistory(const std::vector<std::string>& args);

// The records as `history` prints them: a table of time and bytes, or CSV.
// With a passport, the CSV adds the values as it writes them.
std::string HistoryRowsText(const std::vector<HistoryRecord>& records, bool csv,
                            const HistoryPassport& passport = {});

std::string HistoryUsageText();
std::string HistoryHelpText();

int RunHistory(const HistoryOptions& options);
int RunHistory(const HistoryImportOptions& options);
int RunHistory(const HistorySyncOptions& options);
int RunHistory(const ServerHistoryOptions& options);
int RunHistory(const ServerInitOptions& options);
int RunHistory(const HistoryCheckOptions& options);

}  // namespace cli
