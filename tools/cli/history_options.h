#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "archive/history_passport.h"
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

// `history passport FILE`: the device passport in the archive file's
// history, shown, or changed by the options given (the rest kept).
struct HistoryPassportOptions {
    std::string file;
    bool clear = false;  // start from an empty passport
    std::optional<std::string> site;
    std::optional<int> device;  // 0 for none
    struct Channel {
        std::optional<std::string> title;  // "Температура, °C"
        std::optional<double> scale;
        std::optional<NumberForm> form;
    };
    std::array<Channel, kPassportChannels> channels;

    bool Changes() const {
        bool any = clear || site || device;
        for (const Channel& c : channels) any = any || c.title || c.scale || c.form;
        return any;
    }
};

// `history sync --server CONNINFO FILE...`: what the server lacks of the
// histories of the archive files, sent.
struct HistorySyncOptions {
    std::string server;
    std::string site;  // empty: each file's name without .dat
    int device = 0;    // 0: the device of the file's latest read
    std::vector<std::string> files;
};

// `history --server CONNINFO --site NAME --device N`: the records of one
// device as the server keeps them, printed as `history FILE` prints them;
// with no --site, the sites and devices the server holds.
struct ServerHistoryOptions {
    std::string server;
    std::string site;
    int device = 0;
    std::optional<HistoryDate> from;
    std::optional<HistoryDate> to;
    bool csv = false;
};

// `history server-init --server CONNINFO`: the shared history's tables made
// on an empty database.
struct ServerInitOptions {
    std::string server;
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
    // With --server: the device's records from the shared history instead
    // of a FILE's.
    std::string server;
    std::string site;
    int device = 0;
};

}  // namespace cli
