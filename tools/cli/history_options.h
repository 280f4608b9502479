#pragma once

#include <optional>
#include <string>
#include <vector>

#include "archive/history_record.h"

namespace cli {

// `history FILE`: the records of the archive file's history, between two
// dates when given.
struct HistoryOptions {
    std::string file;
    std::optional<HistoryDate> from;
    std::optional<HistoryDate> to;
    bool csv = false;
};

// `history import --into ARCHIVE FILE...`: archive files merged into the
// history of ARCHIVE.
struct HistoryImportOptions {
    std::string into;
    std::vector<std::string> files;
};

// `history check FILE`: what is wrong with the history of FILE, changing
// nothing.
struct HistoryCheckOptions {
    std::string file;
};

// `report FILE`: the period report of the archive file's history, as a PDF,
// a spreadsheet file or both.
struct ReportOptions {
    std::string file;
    HistoryDate from;
    HistoryDate to;
    // Empty for none; at least one is named.
    std::string pdf;
    std::string table;
};

}  // namespace cli
