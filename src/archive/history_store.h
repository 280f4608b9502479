#pragma once

// The device history: every valid record ever read into an archive file,
// with its year, kept in an SQLite database beside the file so that it
// travels with it. The schema (version kHistorySchemaVersion in
// `PRAGMA user_version`):
//
//   packed_records (packed_time, data0, data1, data7), WITHOUT ROWID, keyed
//       by all four: a record is there once. packed_time is
//       ((year * 256 + month) * 256 + day) * 86400 + seconds of the day,
//       six bytes on disk, and orders records as the calendar does.
//   records: a view of it with `time` as 'YYYY-MM-DD HH:MM:SS' (local time
//       as the device stamped it), `data0`, `data1`, `data7`, in time order,
//       for sqlite3 and SQLite browsers.
//   reads (id, time, port, device, line, file, records, added): each read
//       or imported file, when (the computer's local time), from which port,
//       device and line settings, or from which file, how many valid records
//       it offered and how many of them were new.
//
// The default rollback journal keeps the history in one file between
// updates.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "archive/history_record.h"
#include "archive/sqlite_db.h"
#include "platform/clock.h"

inline constexpr int kHistorySchemaVersion = 1;
// Two programs adding to one history at once (the window and orbi3-cli)
// wait this long for each other; an update takes milliseconds.
inline constexpr std::chrono::milliseconds kHistoryBusyTimeout{10'000};

// The history beside an archive file: its name with ".history.sqlite" in
// place of ".dat" ("котельная 3.dat" gives "котельная 3.history.sqlite"),
// or after the whole name when it does not end in ".dat".
std::filesystem::path HistoryPathFor(const std::filesystem::path& archive);

enum class HistoryFault {
    Missing,         // there is no history file (looking at it, not adding)
    CannotOpen,      // the file cannot be opened or made
    NotSqlite,       // the file is no SQLite database
    Foreign,         // an SQLite database, but no history of this program
    NewerSchema,     // a history of a newer version of the program
    Damaged,         // SQLite finds the database damaged
    ReadOnly,        // the file may be read, not written
    FolderReadOnly,  // its folder may not be written: the file (or its journal)
                     // cannot be made there
    Busy,            // another program held it past the busy time-out
    DiskFull,        // no room left on the disk
    Failed,          // anything else; SQLite's own text says what
};

struct HistoryFailure {
    HistoryFault fault = HistoryFault::Failed;
    std::filesystem::path file;
    int schemaVersion = 0;  // NewerSchema: the version the file has
    std::string detail;     // Failed: SQLite's code and text
};

// Why, in Russian, naming the file, e.g. "файл истории /home/user/котельная
// 3.history.sqlite занят другой программой".
std::string HistoryFailureText(const HistoryFailure& failure);

// A value, or why there is none.
template <class T>
struct HistoryResult {
    T value{};
    std::optional<HistoryFailure> failure;

    explicit operator bool() const { return !failure; }
};

// One read of a device, or one imported file, as the table of reads keeps it.
struct HistoryRead {
    LocalDateTime when;  // the computer's local time
    std::string port;    // empty for an imported file
    int device = 0;      // 1 to 31; 0 for an imported file
    std::string line;    // the line settings in words; empty for an imported file
    std::string file;    // the imported file; empty for a read
    int records = 0;     // valid records it offered
    int added = 0;       // of them new to the history
};

// What the history holds, in short.
struct HistorySpan {
    std::int64_t records = 0;
    std::optional<HistoryRecord> first;
    std::optional<HistoryRecord> last;
};

enum class HistoryAccess {
    Look,  // read only; a missing file is HistoryFault::Missing
    Add,   // made with its schema when missing
};

class HistoryStore {
  public:
    // Opens the history file. A file that is no SQLite database, a foreign
    // database or a newer schema is refused before anything is written to
    // it; with HistoryAccess::Add, so is a file that may not be written.
    static HistoryResult<std::unique_ptr<HistoryStore>> Open(
        const std::filesystem::path& file, HistoryAccess access,
        std::chrono::milliseconds busyTimeout = kHistoryBusyTimeout);

    const std::filesystem::path& File() const { return file_; }

    // Adds the records that are not there yet and the read, whose `records`
    // and `added` it fills in, in one transaction: all or nothing. Merging
    // the same records again adds none. The value is the number added.
    HistoryResult<int> Merge(std::span<const HistoryRecord> records, HistoryRead read);
    // Several merges in one transaction, for an import of many files; each
    // read's `added` is set.
    HistoryResult<int> MergeAll(std::span<const std::vector<HistoryRecord>> records,
                                std::span<HistoryRead> reads);

    // The records from the start of `from` to the end of `to`, both dates
    // included, ascending by time (then Data0, Data1, Data7).
    HistoryResult<std::vector<HistoryRecord>> Records(HistoryDate from, HistoryDate to);
    HistoryResult<std::vector<HistoryRecord>> AllRecords();
    HistoryResult<HistorySpan> Span();
    // The reads, oldest first.
    HistoryResult<std::vector<HistoryRead>> Reads();

  private:
    HistoryStore(std::filesystem::path file, SqliteDatabase db, bool hasSchema);

    HistoryFailure FailureOf(const SqliteError& error) const;
    // The records between two packed times, ascending.
    HistoryResult<std::vector<HistoryRecord>> RecordsBetween(std::int64_t from, std::int64_t to);

    std::filesystem::path file_;
    SqliteDatabase db_;
    // False for an empty database opened to look at: nothing to query.
    bool hasSchema_;
};
