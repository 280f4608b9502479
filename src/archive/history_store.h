#pragma once

// The device history: every valid record ever read into an archive file,
// with its year, kept in an SQLite database beside the file so that it
// travels with it. The schema (version kHistorySchemaVersion in
// `PRAGMA user_version`):
//
//   packed_records (packed_time, data0, data1, data7, device, read_id),
//       WITHOUT ROWID, keyed by the first four: a record is there once.
//       packed_time is ((year * 256 + month) * 256 + day) * 86400 + seconds
//       of the day, six bytes on disk, and orders records as the calendar
//       does. device is the device number of the read that brought the
//       record, 0 when not known (an imported file, or a record kept by
//       version 1); read_id is that read's id in reads, NULL when not known.
//       Indexed by the record without its year (packed_time % 5662310400,
//       the data, the device), which the year rule looks up for each record
//       of a ring.
//   records: a view of it with `time` as 'YYYY-MM-DD HH:MM:SS' (local time
//       as the device stamped it), `data0`, `data1`, `data7`, `device`,
//       `read_id`, in time order, for sqlite3 and SQLite browsers.
//   reads (id, time, port, device, line, file, records, added, backup): each
//       read or imported file, when (the computer's local time), from which
//       port, device and line settings, or from which file, how many valid
//       records it offered, how many of them were new, and the name of the
//       copy of the archive file kept before the read (NULL when none).
//
// Version 1 had neither device, read_id nor backup. A version 1 history is
// shown as it is and brought to version 2 in place, in the transaction of
// its next update: its records take the device of its reads when they all
// came from one device, else 0.
//
// The file's own device is the one whose reads brought the most records
// (on a tie, the one read first); records of another device (a read into
// the wrong file) stay apart: the queries give the own device's records and
// those of no known device, and Devices() tells of the others.
//
// Before the first update after opening, SQLite's quick check runs: a
// damaged history takes nothing. The update that brings a version 1
// history to version 2 first mends what that version's year rule spoiled
// (history_mend.h), in the same transaction.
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

#include "archive/archive_format.h"
#include "archive/history_mend.h"
#include "archive/history_record.h"
#include "archive/sqlite_db.h"
#include "platform/clock.h"

struct HistoryPassport;

inline constexpr int kHistorySchemaVersion = 2;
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
    LocalDateTime when;   // the computer's local time
    std::string port;     // empty for an imported file
    int device = 0;       // 1 to 31; 0 for an imported file
    std::string line;     // the line settings in words; empty for an imported file
    std::string file;     // the imported file; empty for a read
    int records = 0;      // valid records it offered
    int added = 0;        // of them new to the history
    std::string backup;   // the copy of the archive file kept before the read
    std::int64_t id = 0;  // its id in the table, set when it is there
};

// A ring to date and merge: DateRing with the history's years, then Merge.
struct HistoryRing {
    const ArchiveImage* image = nullptr;
    LocalDateTime moment;  // the moment of adding, for a ring the history shares nothing with
    HistoryRead read;
    int impossible = 0;  // set: records left out for a date that cannot exist
    // Set: the oldest and the newest record as dated; none when it has none.
    std::optional<HistoryRecord> oldest{};
    std::optional<HistoryRecord> newest{};
};

// What one update mended of an earlier version's years.
struct HistoryMended {
    int removed = 0;  // records kept twice in two years, taken out
    int moved = 0;    // records moved to the year of their neighbours
};

// The devices whose records the history holds.
struct HistoryDevices {
    int own = 0;  // the file's own device; 0 when no record's device is known
    // Other devices and how many records of each, by device number.
    std::vector<std::pair<int, std::int64_t>> others;
    std::int64_t OtherRecords() const {
        std::int64_t n = 0;
        for (const auto& [device, count] : others) n += count;
        return n;
    }
};

// What `history check` finds, changing nothing.
struct HistoryCheck {
    int schemaVersion = 0;
    bool damaged = false;
    std::string damage;  // SQLite's first words about it
    MendPlan mend;       // what the next update would mend
    HistoryDevices devices;

    bool Sound() const { return !damaged && mend.Empty(); }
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
    // Dates each ring by the history's years (DateRing: records it already
    // holds of the read's device, or of no known device, keep their years)
    // and merges them, one after another, in one transaction; each ring's
    // `impossible` and read's `records`, `added` and `id` are set.
    HistoryResult<int> MergeRings(std::span<HistoryRing> rings);
    // What the last update mended before it merged.
    const HistoryMended& Mended() const { return mended_; }

    // Takes a read and the records it brought out of the history, in one
    // transaction; the value is the number of records taken out.
    HistoryResult<int> TakeOutRead(std::int64_t id);

    // The records from the start of `from` to the end of `to`, both dates
    // included, ascending by time (then Data0, Data1, Data7).
    HistoryResult<std::vector<HistoryRecord>> Records(HistoryDate from, HistoryDate to);
    HistoryResult<std::vector<HistoryRecord>> AllRecords();
    HistoryResult<HistorySpan> Span();
    // The reads, oldest first.
    HistoryResult<std::vector<HistoryRead>> Reads();
    // How many records the read brought that the history still holds.
    HistoryResult<std::int64_t> RecordsOfRead(std::int64_t id);
    HistoryResult<HistoryDevices> Devices();
    // SQLite's quick check and what an update would mend; writes nothing.
    HistoryResult<HistoryCheck> Check(const LocalDateTime& now);

    // The device passport (history_passport.h, which defines both); empty
    // when none was written. Setting it replaces it whole.
    HistoryResult<HistoryPassport> Passport();
    HistoryResult<bool> SetPassport(const HistoryPassport& passport);

  private:
    HistoryStore(std::filesystem::path file, SqliteDatabase db, bool hasSchema, int version);

    // Inside an update's transaction, before it writes: the quick check
    // (once after opening), version 1 brought to 2, and the mending.
    // Mending needs the moment of the update; none mends nothing.
    void PrepareToWrite(const std::optional<LocalDateTime>& now);
    // Takes out records kept twice in two years (PlanMend), adding to mended_.
    void Mend(const LocalDateTime& now);
    // Every record with its device and read, in time order.
    std::vector<StoredRecord> StoredRecords();
    // The SQL condition that keeps the own device's records.
    std::string OwnDeviceCondition();
    std::int64_t InsertRead(const HistoryRead& read);
    void FinishRead(const HistoryRead& read);

    HistoryFailure FailureOf(const SqliteError& error) const;
    // The records between two packed times, ascending.
    HistoryResult<std::vector<HistoryRecord>> RecordsBetween(std::int64_t from, std::int64_t to);

    std::filesystem::path file_;
    SqliteDatabase db_;
    // False for an empty database opened to look at: nothing to query.
    bool hasSchema_;
    int version_;
    bool checked_ = false;
    std::optional<int> own_;
    HistoryMended mended_;
};
