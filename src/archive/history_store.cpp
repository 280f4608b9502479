/*
 * Keeps dated device records in an SQLite file, together with a list of the reads that brought
 * them. Open checks the file or makes the schema. The merging and removing calls each start a
 * transaction, run PrepareToWrite and then change records and reads together, so that both are
 * kept or neither. The reading calls accept the older schema as well and give an empty result
 * where there is no schema. Record queries show one device's records, chosen by OwnDeviceCondition
 * and remembered in own_ until the next write. SQLite's errors are caught here and returned as a
 * HistoryFailure.
 */
#include "archive/history_store.h"

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <utility>

#include "archive/history_years.h"
#include "platform/utf8_path.h"

namespace {

// "ORB3": marks a database as this program's history, so that another
// program's database with a user_version of its own is not taken for one.
constexpr std::int64_t kApplicationId = 0x4F524233;

constexpr std::int64_t kSecondsPerDay = 86'400;

// Packs year, month and day into a number with a byte each for month and day, then adds the second
// of the day, so that integer order is time order and a month 13 or day 200 survives unchanged.
// For 2024-03-05 12:00:00 the date part is 132645637 and the result 11460583080000. The second of
// the day must stay below 86400 or it would run into the day. Values are for ordering and not for
// measuring time, since the step from one month to the next is not its length in days.
std::int64_t PackedTime(int year, int month, int day, int secondOfDay) {
    return ((std::int64_t{year} * 256 + month) * 256 + day) * kSecondsPerDay + secondOfDay;
}

std::int64_t PackedTime(const HistoryRecord& r) {
    return PackedTime(r.year, r.month, r.day, (r.hour * 60 + r.minute) * 60 + r.second);
}

// Undoes PackedTime: 132645637 / 65536 gives the year 2024, and the remaining 773 is month 3 times
// 256 plus day 5.
HistoryRecord Unpacked(std::int64_t packed, std::int64_t data0, std::int64_t data1,
                       std::int64_t data7) {
    const std::int64_t days = packed / kSecondsPerDay;
    const auto secondOfDay = static_cast<int>(packed % kSecondsPerDay);
    HistoryRecord r;
    r.year = static_cast<int>(days / 65'536);
    r.month = static_cast<std::uint8_t>(days / 256 % 256);
    r.day = static_cast<std::uint8_t>(days % 256);
    r.hour = static_cast<std::uint8_t>(secondOfDay / 3600);
    r.minute = static_cast<std::uint8_t>(secondOfDay / 60 % 60);
    r.second = static_cast<std::uint8_t>(secondOfDay % 60);
    r.data0 = static_cast<std::uint8_t>(data0);
    r.data1 = static_cast<std::uint8_t>(data1);
    r.data7 = static_cast<std::uint8_t>(data7);
    return r;
}

// 65536 * 86400 and 256 * 86400 in the view: packed_time taken apart again.
constexpr char kRecordsView[] = R"(
CREATE VIEW records (time, data0, data1, data7, device, read_id) AS
    SELECT printf('%04d-%02d-%02d %02d:%02d:%02d', packed_time / 5662310400,
                  packed_time / 22118400 % 256, packed_time / 86400 % 256,
                  packed_time % 86400 / 3600, packed_time % 3600 / 60, packed_time % 60),
           data0, data1, data7, device, read_id
    FROM packed_records ORDER BY packed_time, data0, data1, data7;
)";

// The primary key makes time and data the identity of a record; the device is not part of it, and
// INSERT OR IGNORE relies on this to drop duplicates. A device of 0 and a NULL read_id mean not
// known. The index takes the year off with the remainder by 65536 * 86400; SQLite uses such an
// index only for a query that writes the same expression, so MergeRings must keep to this
// spelling.
constexpr char kTables[] = R"(
CREATE TABLE packed_records (
    packed_time INTEGER NOT NULL,
    data0 INTEGER NOT NULL,
    data1 INTEGER NOT NULL,
    data7 INTEGER NOT NULL,
    device INTEGER NOT NULL DEFAULT 0,
    read_id INTEGER,
    PRIMARY KEY (packed_time, data0, data1, data7)
) WITHOUT ROWID;
CREATE INDEX packed_records_without_year
    ON packed_records (packed_time % 5662310400, data0, data1, data7, device);
CREATE TABLE reads (
    id INTEGER PRIMARY KEY,
    time TEXT NOT NULL,
    port TEXT,
    device INTEGER,
    line TEXT,
    file TEXT,
    records INTEGER NOT NULL,
    added INTEGER NOT NULL,
    backup TEXT
);
PRAGMA application_id = 1330790963;
PRAGMA user_version = 2;
)";

// Version 1 to 2, in place: the new columns, the view that shows them, and
// the device of the reads for the records when they all came from one.
constexpr char kFromVersion1[] = R"(
ALTER TABLE packed_records ADD COLUMN device INTEGER NOT NULL DEFAULT 0;
ALTER TABLE packed_records ADD COLUMN read_id INTEGER;
CREATE INDEX packed_records_without_year
    ON packed_records (packed_time % 5662310400, data0, data1, data7, device);
ALTER TABLE reads ADD COLUMN backup TEXT;
UPDATE packed_records SET device = (SELECT max(device) FROM reads)
    WHERE (SELECT count(DISTINCT device) FROM reads WHERE device IS NOT NULL) = 1;
DROP VIEW records;
PRAGMA user_version = 2;
)";
// The SQL texts spell these numbers out, so the build stops when a constant is changed without
// them.
static_assert(kApplicationId == 1330790963);
static_assert(kHistorySchemaVersion == 2, "kTables and kFromVersion1 set user_version 2");

// The fixed order of fields is the one TimeOfText scans, so the two have to change together.
std::string TimeText(const LocalDateTime& t) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day,
                  t.hour, t.minute, t.second);
    return text;
}

// Scanning stops at the first field that does not match, and the fields after it keep the values
// LocalDateTime starts with.
LocalDateTime TimeOfText(const std::string& text) {
    LocalDateTime t;
    std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d", &t.year, &t.month, &t.day, &t.hour, &t.minute,
                &t.second);
    return t;
}

// True when a history that is not there could not be made because its
// folder, which is there, may not be written. SQLite tries to read the
// file after it could not create it, so the error it keeps may also be the
// missing file's.
bool CannotMakeIn(const std::filesystem::path& file, int systemError) {
    if (systemError != EACCES && systemError != EPERM && systemError != EROFS &&
        systemError != ENOENT) {
        return false;
    }
    std::error_code ignored;
    return !std::filesystem::exists(file, ignored) &&
           std::filesystem::is_directory(file.parent_path(), ignored);
}

// Sorts SQLite's errors into the faults that users are told about. The primary code chooses the
// fault, and the extended code or the system's error refines it where one primary code covers
// several causes. In the default case the code and SQLite's own text are kept, because no fault
// describes the error.
HistoryFailure FailureOf(const std::filesystem::path& file, const SqliteError& error) {
    HistoryFailure failure;
    failure.file = file;
    switch (error.PrimaryCode()) {
        case SQLITE_NOTADB:
            failure.fault = HistoryFault::NotSqlite;
            break;
        case SQLITE_CORRUPT:
            failure.fault = HistoryFault::Damaged;
            break;
        case SQLITE_READONLY:
            // Writing a history takes a journal beside it: a folder that may
            // not be written refuses that, however writable the file is.
            failure.fault = error.Code() == SQLITE_READONLY_DIRECTORY ? HistoryFault::FolderReadOnly
                                                                      : HistoryFault::ReadOnly;
            break;
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            failure.fault = HistoryFault::Busy;
            break;
        case SQLITE_FULL:
            failure.fault = HistoryFault::DiskFull;
            break;
        case SQLITE_CANTOPEN:
            // SQLite reports the same code for a folder without write permission and for other
            // failures to open, so the system's error has to tell them apart.
            failure.fault = CannotMakeIn(file, error.SystemError()) ? HistoryFault::FolderReadOnly
                                                                    : HistoryFault::CannotOpen;
            break;
        default:
            failure.fault = HistoryFault::Failed;
            failure.detail = "код SQLite " + std::to_string(error.Code()) + ", " + error.Text();
            break;
    }
    return failure;
}

// A failure the store finds itself, rather than SQLite, thrown out of a
// transaction so that it rolls back.
struct Refused {
    HistoryFailure failure;
};

// Builds a result that carries the failure and leaves the value at its default.
template <class T>
HistoryResult<T> Failed(HistoryFailure failure) {
    HistoryResult<T> result;
    result.failure = std::move(failure);
    return result;
}

// Counts anything but a blank database as having a schema: one object, or either header number
// set, is enough. That way another program's database goes on to Refusal instead of being given
// tables, while a file just created is still free to take them.
bool HasSchema(SqliteDatabase& db) {
    return db.QueryInt("SELECT count(*) FROM sqlite_master") > 0 ||
           db.QueryInt("PRAGMA application_id") != 0 || db.QueryInt("PRAGMA user_version") != 0;
}

// Why an existing database cannot be taken as a history; nothing when it can.
std::optional<HistoryFailure> Refusal(SqliteDatabase& db, const std::filesystem::path& file) {
    HistoryFailure failure;
    failure.file = file;
    const std::int64_t version = db.QueryInt("PRAGMA user_version");
    // The mark alone is not enough: versions of this schema start at 1, so a marked database with
    // version 0 is refused as foreign too.
    if (db.QueryInt("PRAGMA application_id") != kApplicationId || version < 1) {
        failure.fault = HistoryFault::Foreign;
        return failure;
    }
    // A later schema may hold things this code does not know how to keep, so it is refused for
    // reading as well as for writing.
    if (version > kHistorySchemaVersion) {
        failure.fault = HistoryFault::NewerSchema;
        failure.schemaVersion = static_cast<int>(version);
        return failure;
    }
    return std::nullopt;
}

}  // namespace

// Gives "ring.history.sqlite" for "ring.dat" and "ring.bin.history.sqlite" for "ring.bin". The
// comparison is exact, so "RING.DAT" keeps its extension and becomes "RING.DAT.history.sqlite".
std::filesystem::path HistoryPathFor(const std::filesystem::path& archive) {
    std::filesystem::path history = archive;
    if (history.extension() == ".dat") {
        history.replace_extension(".history.sqlite");
    } else {
        history += ".history.sqlite";
    }
    return history;
}

// The switch has no default, so a compiler that checks enum switches can point out a fault added
// without a text. SQLite's detail appears only in the text for Failed, which leaves the switch by
// break; the other texts stand without it.
std::string HistoryFailureText(const HistoryFailure& failure) {
    const std::string name = Utf8Of(failure.file);
    switch (failure.fault) {
        case HistoryFault::Missing:
            return "файла истории " + name + " нет";
        case HistoryFault::CannotOpen:
            return "файл истории " + name + " не удается открыть или создать";
        case HistoryFault::NotSqlite:
            return "файл " + name + " не является файлом истории: это не база данных SQLite";
        case HistoryFault::Foreign:
            return "файл " + name +
                   " не является файлом истории: это база данных SQLite другой программы";
        case HistoryFault::NewerSchema:
            return "файл истории " + name + " создан более новой версией программы (версия " +
                   std::to_string(failure.schemaVersion) + ", эта программа знает версию " +
                   std::to_string(kHistorySchemaVersion) + ")";
        case HistoryFault::Damaged:
            return "файл истории " + name + " поврежден";
        case HistoryFault::ReadOnly:
            return "файл истории " + name + " только для чтения";
        case HistoryFault::FolderReadOnly:
            return "файл истории " + name + " не удается создать или изменить: папка " +
                   Utf8Of(failure.file.parent_path()) + " только для чтения";
        case HistoryFault::Busy:
            return "файл истории " + name + " занят другой программой";
        case HistoryFault::DiskFull:
            return "на диске нет места для файла истории " + name;
        case HistoryFault::Failed:
            break;
    }
    // SQLite's own words, for whoever looks into it.
    return "ошибка в файле истории " + name + ": " + failure.detail;
}

// Look needs an existing file and leaves its schema as it is, while Add creates the file and the
// tables when they are missing. A blank file opened with Look still gives a store, one whose
// queries return nothing. A version 1 history is opened as it stands and is brought up to date by
// the first merge or removal.
HistoryResult<std::unique_ptr<HistoryStore>> HistoryStore::Open(
    const std::filesystem::path& file, HistoryAccess access,
    std::chrono::milliseconds busyTimeout) {
    using Result = HistoryResult<std::unique_ptr<HistoryStore>>;
    if (access == HistoryAccess::Look) {
        std::error_code error;
        // Asked before SQLite is, so that a missing history gets its own fault instead of the
        // general one for a file that cannot be opened.
        if (!std::filesystem::exists(file, error)) {
            return Failed<std::unique_ptr<HistoryStore>>({HistoryFault::Missing, file, 0, {}});
        }
    }
    try {
        // Looking opens for writing where that is allowed, though it never
        // writes: so SQLite can roll back what a killed update left in its
        // journal, which a read-only connection refuses to read past.
        SqliteDatabase db(file, access == HistoryAccess::Look ? SqliteOpen::ReadWrite
                                                              : SqliteOpen::ReadWriteCreate);
        db.SetBusyTimeout(busyTimeout);
        bool hasSchema = HasSchema(db);
        if (hasSchema) {
            // Comes before the first write, so that a database refused here has had no tables
            // added to it.
            if (auto refusal = Refusal(db, file)) {
                return Failed<std::unique_ptr<HistoryStore>>(std::move(*refusal));
            }
        }
        if (access == HistoryAccess::Add) {
            // SQLite may fall back to a read-only connection when the file cannot be written.
            // Looking can live with that; adding is refused now and not at the first insert.
            if (db.IsReadOnly()) {
                return Failed<std::unique_ptr<HistoryStore>>({HistoryFault::ReadOnly, file, 0, {}});
            }
            if (!hasSchema) {
                // Another program may be making it at the same moment: under
                // the write lock, the first one makes it and the other finds it.
                SqliteTransaction transaction(db);
                // Asked again because the first answer was taken before the lock: another program
                // may have made the tables in between, and creating them twice would fail.
                if (!HasSchema(db)) {
                    db.Execute(kTables);
                    db.Execute(kRecordsView);
                }
                transaction.Commit();
                // What is there now may have been made by the other program, so it gets the same
                // check as a database that had a schema from the start.
                if (auto refusal = Refusal(db, file)) {
                    return Failed<std::unique_ptr<HistoryStore>>(std::move(*refusal));
                }
                hasSchema = true;
            }
        }
        // Version 0 stands for no schema; a history that passed Refusal has at least 1.
        const int version = hasSchema ? static_cast<int>(db.QueryInt("PRAGMA user_version")) : 0;
        Result result;
        result.value.reset(new HistoryStore(file, std::move(db), hasSchema, version));
        return result;
    } catch (const SqliteError& error) {
        return Failed<std::unique_ptr<HistoryStore>>(::FailureOf(file, error));
    }
}

HistoryStore::HistoryStore(std::filesystem::path file, SqliteDatabase db, bool hasSchema,
                           int version)
    : file_(std::move(file)), db_(std::move(db)), hasSchema_(hasSchema), version_(version) {}

// Adds the store's file to the error. The leading :: reaches the free function, which this
// member's name would otherwise hide.
HistoryFailure HistoryStore::FailureOf(const SqliteError& error) const {
    return ::FailureOf(file_, error);
}

// SQLite's quick check: the first line of what it finds, empty when the
// database is sound. A page too damaged to read at all throws instead.
static std::string QuickCheck(SqliteDatabase& db) {
    // The argument 1 makes SQLite stop at the first problem, which is all that is reported. A
    // sound database answers with the single row "ok".
    SqliteStatement check(db, "PRAGMA quick_check(1)");
    if (!check.Step()) return {};
    const std::string first = check.Text(0);
    return first == "ok" ? std::string() : first;
}

// Loads the records of all devices, in the time order that PlanMend requires, with ties ordered by
// data as HistoryRecord compares them. Version 1 has no device or read columns, so constants stand
// in for them and the column numbers below fit both queries. The whole history is held in memory.
std::vector<StoredRecord> HistoryStore::StoredRecords() {
    std::vector<StoredRecord> stored;
    SqliteStatement query(
        db_, version_ >= 2 ? "SELECT packed_time, data0, data1, data7, device, read_id "
                             "FROM packed_records ORDER BY packed_time, data0, data1, data7"
                           : "SELECT packed_time, data0, data1, data7, 0, NULL "
                             "FROM packed_records ORDER BY packed_time, data0, data1, data7");
    while (query.Step()) {
        StoredRecord r;
        r.record = Unpacked(query.Int(0), query.Int(1), query.Int(2), query.Int(3));
        r.device = static_cast<int>(query.Int(4));
        r.read = query.IsNull(5) ? 0 : query.Int(5);
        stored.push_back(r);
    }
    return stored;
}

// Runs at the start of a writing transaction, before the first change. It refuses a damaged
// database by throwing Refused, which the callers catch outside the transaction, and upgrades a
// version 1 history. `now` is the moment of the read, used as the limit for mended records;
// without it the upgrade is done and no mending takes place.
void HistoryStore::PrepareToWrite(const std::optional<LocalDateTime>& now) {
    // The check reads through the database, so a store makes it once, before its first write, and
    // not again for each merge.
    if (!checked_) {
        const std::string damage = QuickCheck(db_);
        if (!damage.empty()) throw Refused{{HistoryFault::Damaged, file_, 0, damage}};
        checked_ = true;
    }
    // The write may change which device has the most records, so the remembered answer is dropped,
    // and the mending counts start again from zero.
    own_.reset();
    mended_ = {};
    if (version_ >= 2) return;
    // The view is made after the upgrade script, which adds the columns it shows and drops the old
    // view of the same name.
    db_.Execute(kFromVersion1);
    db_.Execute(kRecordsView);
    version_ = 2;
    // Only the first version's year rule kept records twice in two years:
    // the rule since shares the history's years. Records equal but for the
    // year in a later history are taken as they are (a device whose data
    // stood still for a year), not mended away.
    if (now) Mend(*now);
}

// Carries out PlanMend's plan inside the caller's transaction. A record's year is part of its
// primary key, so a move is a deletion followed by an insertion that takes over the device and the
// read.
void HistoryStore::Mend(const LocalDateTime& now) {
    const std::vector<StoredRecord> stored = StoredRecords();
    const MendPlan plan = PlanMend(stored, now);
    if (plan.Empty()) return;
    SqliteStatement remove(db_,
                           "DELETE FROM packed_records WHERE packed_time = ?1 AND data0 = ?2 "
                           "AND data1 = ?3 AND data7 = ?4");
    // Binds the complete primary key, so each call deletes one row at most.
    const auto removeRecord = [&](const HistoryRecord& r) {
        remove.Bind(1, PackedTime(r));
        remove.Bind(2, std::int64_t{r.data0});
        remove.Bind(3, std::int64_t{r.data1});
        remove.Bind(4, std::int64_t{r.data7});
        remove.Step();
        remove.Reset();
    };
    for (const StoredRecord& r : plan.removed) removeRecord(r.record);
    SqliteStatement insert(db_,
                           "INSERT OR IGNORE INTO packed_records (packed_time, data0, data1, "
                           "data7, device, read_id) VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    for (const auto& [from, to] : plan.moved) {
        removeRecord(from.record);
        insert.Bind(1, PackedTime(to));
        insert.Bind(2, std::int64_t{to.data0});
        insert.Bind(3, std::int64_t{to.data1});
        insert.Bind(4, std::int64_t{to.data7});
        insert.Bind(5, std::int64_t{from.device});
        // In memory 0 means that the read is not known; in the table that is NULL, as
        // StoredRecords reads it back.
        if (from.read == 0) {
            insert.BindNull(6);
        } else {
            insert.Bind(6, from.read);
        }
        insert.Step();
        insert.Reset();
    }
    mended_.removed += static_cast<int>(plan.removed.size());
    mended_.moved += static_cast<int>(plan.moved.size());
}

// Writes the read before its records because they need its id. The counts go in as 0 and
// FinishRead fills them in once the records are stored; both steps belong in one transaction, so
// that the zeros are not left behind.
std::int64_t HistoryStore::InsertRead(const HistoryRead& read) {
    SqliteStatement insert(db_,
                           "INSERT INTO reads (time, port, device, line, file, records, added, "
                           "backup) VALUES (?1, ?2, ?3, ?4, ?5, 0, 0, ?6)");
    // An empty text is no value: NULL, as sqlite3 users expect.
    const auto bindText = [&](int index, const std::string& text) {
        if (text.empty()) {
            insert.BindNull(index);
        } else {
            insert.Bind(index, text);
        }
    };
    insert.Bind(1, TimeText(read.when));
    bindText(2, read.port);
    // An unknown device is stored as NULL, which keeps it out of the count of distinct devices
    // that the upgrade from version 1 relies on.
    if (read.device == 0) {
        insert.BindNull(3);
    } else {
        insert.Bind(3, std::int64_t{read.device});
    }
    bindText(4, read.line);
    bindText(5, read.file);
    bindText(6, read.backup);
    insert.Step();
    // The id column is an INTEGER PRIMARY KEY, which in SQLite is the rowid itself.
    return db_.LastInsertRowid();
}

void HistoryStore::FinishRead(const HistoryRead& read) {
    SqliteStatement update(db_, "UPDATE reads SET records = ?1, added = ?2 WHERE id = ?3");
    update.Bind(1, std::int64_t{read.records});
    update.Bind(2, std::int64_t{read.added});
    update.Bind(3, read.id);
    update.Step();
}

namespace {

// Adds the records that are not there yet, as brought by `read`; the
// number added.
int InsertRecords(SqliteDatabase& db, std::span<const HistoryRecord> records,
                  const HistoryRead& read) {
    // A record already in the history is ignored and keeps the device and read it was first stored
    // with. TakeOutRead depends on this: it takes out what a read added and not everything it
    // contained.
    SqliteStatement insert(db,
                           "INSERT OR IGNORE INTO packed_records (packed_time, data0, data1, "
                           "data7, device, read_id) VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    int added = 0;
    for (const HistoryRecord& r : records) {
        insert.Bind(1, PackedTime(r));
        insert.Bind(2, std::int64_t{r.data0});
        insert.Bind(3, std::int64_t{r.data1});
        insert.Bind(4, std::int64_t{r.data7});
        insert.Bind(5, std::int64_t{read.device});
        insert.Bind(6, read.id);
        insert.Step();
        // One for a row that went in and 0 for an ignored duplicate, so 100 records of which 90
        // were known add up to 10.
        added += db.Changes();
        insert.Reset();
    }
    return added;
}

}  // namespace

// A single read handled as a list of one. The records are copied because MergeAll takes vectors,
// and `read` is the function's own copy, so the caller does not see the id and counts filled in;
// MergeAll writes them into the caller's reads.
HistoryResult<int> HistoryStore::Merge(std::span<const HistoryRecord> records, HistoryRead read) {
    const std::vector<HistoryRecord> all(records.begin(), records.end());
    return MergeAll(std::span(&all, 1), std::span(&read, 1));
}

// Stores several reads in one transaction, pairing records[i] with reads[i] and stopping at the
// end of the shorter span. Each read gets its id and counts in place, and the result is the sum of
// the added records. A record found in two of the reads counts for the first of them.
HistoryResult<int> HistoryStore::MergeAll(std::span<const std::vector<HistoryRecord>> records,
                                          std::span<HistoryRead> reads) {
    HistoryResult<int> result;
    try {
        SqliteTransaction transaction(db_);
        // The first read's time serves as the present for mending; with no reads there is none to
        // give.
        PrepareToWrite(reads.empty() ? std::nullopt : std::optional(reads.front().when));
        for (std::size_t i = 0; i < records.size() && i < reads.size(); ++i) {
            HistoryRead& read = reads[i];
            read.id = InsertRead(read);
            read.records = static_cast<int>(records[i].size());
            read.added = InsertRecords(db_, records[i], read);
            FinishRead(read);
            result.value += read.added;
        }
        transaction.Commit();
    } catch (const SqliteError& error) {
        // The rollback undid the insertions, so counts already set would claim records that are
        // not in the file. A Refused needs no such step, as PrepareToWrite throws it before a
        // count is set.
        for (HistoryRead& read : reads) read.added = 0;
        return Failed<int>(FailureOf(error));
    } catch (const Refused& refused) {
        return Failed<int>(refused.failure);
    }
    return result;
}

// Like MergeAll, but for ring images whose records have no year yet. DateRing assigns the years
// with the help of those the history already holds for the same records. The rings are taken in
// order within one transaction, so a later ring also finds the records an earlier one has just
// added.
HistoryResult<int> HistoryStore::MergeRings(std::span<HistoryRing> rings) {
    HistoryResult<int> result;
    try {
        SqliteTransaction transaction(db_);
        PrepareToWrite(rings.empty() ? std::nullopt : std::optional(rings.front().read.when));
        // The years the history gives a record: found by the index of
        // records without their years, so that a merge takes no longer for
        // a history of years.
        SqliteStatement yearsOf(db_,
                                "SELECT packed_time / 5662310400 FROM packed_records "
                                "WHERE packed_time % 5662310400 = ?1 AND data0 = ?2 AND "
                                "data1 = ?3 AND data7 = ?4 AND device IN (?5, 0)");
        for (HistoryRing& ring : rings) {
            HistoryRead& read = ring.read;
            // Answers DateRing's question with every year in which the history holds this record,
            // from the same device or from one not known. The shared statement has to be reset
            // after each answer, before it is bound again.
            const KnownYears known = [&](const HistoryRecord& r) {
                std::vector<int> found;
                yearsOf.Bind(
                    1, PackedTime(0, r.month, r.day, (r.hour * 60 + r.minute) * 60 + r.second));
                yearsOf.Bind(2, std::int64_t{r.data0});
                yearsOf.Bind(3, std::int64_t{r.data1});
                yearsOf.Bind(4, std::int64_t{r.data7});
                yearsOf.Bind(5, std::int64_t{read.device});
                while (yearsOf.Step()) found.push_back(static_cast<int>(yearsOf.Int(0)));
                yearsOf.Reset();
                return found;
            };
            const DatedRing dated = DateRing(*ring.image, ring.moment, known);
            ring.impossible = dated.impossible;
            // For an empty range minmax_element returns the end iterator, which must not be read.
            // The ring's oldest and newest then stay as they were, but the read itself is still
            // recorded below.
            if (!dated.records.empty()) {
                const auto [oldest, newest] =
                    std::minmax_element(dated.records.begin(), dated.records.end());
                ring.oldest = *oldest;
                ring.newest = *newest;
            }
            read.id = InsertRead(read);
            read.records = static_cast<int>(dated.records.size());
            read.added = InsertRecords(db_, dated.records, read);
            FinishRead(read);
            result.value += read.added;
        }
        transaction.Commit();
    } catch (const SqliteError& error) {
        for (HistoryRing& ring : rings) ring.read.added = 0;
        // The mending was rolled back with everything else, so its counts must not be reported.
        mended_ = {};
        return Failed<int>(FailureOf(error));
    } catch (const Refused& refused) {
        mended_ = {};
        return Failed<int>(refused.failure);
    }
    return result;
}

// Takes a read back: the records that bear its id, then the read's own row, in one transaction. A
// record that a later read brought again still bears the first id and goes too. Records with a
// NULL read_id match no id and stay. An id that is not there is no failure and gives 0.
HistoryResult<int> HistoryStore::TakeOutRead(std::int64_t id) {
    HistoryResult<int> result;
    try {
        SqliteTransaction transaction(db_);
        PrepareToWrite(std::nullopt);
        SqliteStatement remove(db_, "DELETE FROM packed_records WHERE read_id = ?1");
        remove.Bind(1, id);
        remove.Step();
        // Has to be taken before the next DELETE, which would replace the count.
        result.value = db_.Changes();
        SqliteStatement removeRead(db_, "DELETE FROM reads WHERE id = ?1");
        removeRead.Bind(1, id);
        removeRead.Step();
        transaction.Commit();
    } catch (const SqliteError& error) {
        return Failed<int>(FailureOf(error));
    } catch (const Refused& refused) {
        return Failed<int>(refused.failure);
    }
    own_.reset();
    return result;
}

// Returns the own device's records between two packed times, both included, in time order. The
// bounds are bound as values, while the device condition is joined into the text because it is a
// piece of SQL.
HistoryResult<std::vector<HistoryRecord>> HistoryStore::RecordsBetween(std::int64_t from,
                                                                       std::int64_t to) {
    HistoryResult<std::vector<HistoryRecord>> result;
    if (!hasSchema_) return result;
    try {
        const std::string sql =
            "SELECT packed_time, data0, data1, data7 FROM packed_records "
            "WHERE packed_time BETWEEN ?1 AND ?2 AND " +
            OwnDeviceCondition() + " ORDER BY packed_time, data0, data1, data7";
        SqliteStatement query(db_, sql.c_str());
        query.Bind(1, from);
        query.Bind(2, to);
        while (query.Step()) {
            result.value.push_back(
                Unpacked(query.Int(0), query.Int(1), query.Int(2), query.Int(3)));
        }
    } catch (const SqliteError& error) {
        return Failed<std::vector<HistoryRecord>>(FailureOf(error));
    }
    return result;
}

// Gives the SQL condition that limits a query to the history's own device, such as "device IN (0,
// 3)"; records of an unknown device are counted in. "1", which is true for every row, means no
// limit: for version 1, which has no device column, and where no record names its device. The text
// is built from a number, so it needs no quoting.
std::string HistoryStore::OwnDeviceCondition() {
    if (version_ < 2) return "1";
    if (!own_) {
        // A failure here fails the query that follows as well, and says why.
        const HistoryResult<HistoryDevices> devices = Devices();
        if (!devices) return "1";
        own_ = devices.value.own;
    }
    if (*own_ == 0) return "1";
    return "device IN (0, " + std::to_string(*own_) + ")";
}

// Takes the device with the most records as the history's own and lists the rest with their
// counts. With 500 records from device 3 and 20 from device 7, own is 3 and others holds (7, 20).
// Records of device 0 are left out, so own stays unset when no record names a device.
HistoryResult<HistoryDevices> HistoryStore::Devices() {
    HistoryResult<HistoryDevices> result;
    if (!hasSchema_ || version_ < 2) return result;
    try {
        // Each known device with its records and its first read; the most
        // records win, then the earlier read.
        SqliteStatement query(db_,
                              "SELECT device, count(*), "
                              "(SELECT min(id) FROM reads WHERE reads.device = p.device) AS first "
                              "FROM packed_records AS p WHERE device != 0 GROUP BY device "
                              "ORDER BY count(*) DESC, first IS NULL, first, device");
        bool ownFound = false;
        while (query.Step()) {
            const int device = static_cast<int>(query.Int(0));
            if (!ownFound) {
                result.value.own = device;
                ownFound = true;
            } else {
                result.value.others.emplace_back(device, query.Int(1));
            }
        }
        // The query ordered them by count; the list goes out by device number.
        std::sort(result.value.others.begin(), result.value.others.end());
    } catch (const SqliteError& error) {
        return Failed<HistoryDevices>(FailureOf(error));
    }
    return result;
}

// Counts the records that bear the read's id, which are the ones TakeOutRead would delete. Version
// 1 kept no such link, so it gives 0 there.
HistoryResult<std::int64_t> HistoryStore::RecordsOfRead(std::int64_t id) {
    HistoryResult<std::int64_t> result;
    if (!hasSchema_ || version_ < 2) return result;
    try {
        SqliteStatement query(db_, "SELECT count(*) FROM packed_records WHERE read_id = ?1");
        query.Bind(1, id);
        if (query.Step()) result.value = query.Int(0);
    } catch (const SqliteError& error) {
        return Failed<std::int64_t>(FailureOf(error));
    }
    return result;
}

// Reports on the history without changing it: damage, what mending would do, and the devices.
// Damage is a finding in the value, not a failure of the call, and ends the report early, because
// the later queries could not be relied on. The mending plan is worked out for any schema version,
// although PrepareToWrite applies one only while upgrading from version 1.
HistoryResult<HistoryCheck> HistoryStore::Check(const LocalDateTime& now) {
    HistoryResult<HistoryCheck> result;
    result.value.schemaVersion = version_;
    if (!hasSchema_) return result;
    try {
        result.value.damage = QuickCheck(db_);
        result.value.damaged = !result.value.damage.empty();
    } catch (const SqliteError& error) {
        // A page too damaged to read throws instead of giving a line of the check, and that counts
        // as a finding as well. Other errors, such as a busy file, say nothing about damage and
        // are returned as failures.
        if (error.PrimaryCode() != SQLITE_CORRUPT && error.PrimaryCode() != SQLITE_NOTADB) {
            return Failed<HistoryCheck>(FailureOf(error));
        }
        result.value.damaged = true;
        result.value.damage = error.Text();
    }
    if (result.value.damaged) return result;
    try {
        result.value.mend = PlanMend(StoredRecords(), now);
    } catch (const SqliteError& error) {
        return Failed<HistoryCheck>(FailureOf(error));
    }
    const HistoryResult<HistoryDevices> devices = Devices();
    if (!devices) return Failed<HistoryCheck>(*devices.failure);
    result.value.devices = devices.value;
    return result;
}

// Both days count in full: the range runs from second 0 of the first to second 86399 of the last.
// Dates in the wrong order give an empty result.
HistoryResult<std::vector<HistoryRecord>> HistoryStore::Records(HistoryDate from, HistoryDate to) {
    return RecordsBetween(PackedTime(from.year, from.month, from.day, 0),
                          PackedTime(to.year, to.month, to.day, kSecondsPerDay - 1));
}

// The widest possible bounds let the same query serve for the whole history.
HistoryResult<std::vector<HistoryRecord>> HistoryStore::AllRecords() {
    return RecordsBetween(INT64_MIN, INT64_MAX);
}

// Gives the number of the own device's records with the first and the last of them. When there are
// none, the count is 0 and both records keep their defaults.
HistoryResult<HistorySpan> HistoryStore::Span() {
    HistoryResult<HistorySpan> result;
    if (!hasSchema_) return result;
    try {
        const std::string own = OwnDeviceCondition();
        result.value.records =
            db_.QueryInt(("SELECT count(*) FROM packed_records WHERE " + own).c_str());
        // Two queries with LIMIT 1 read one end of the primary key each, without loading the
        // records between. The descending order reverses every column, so that among records of
        // the same second the last one is the one AllRecords ends with.
        for (const bool newest : {false, true}) {
            const std::string sql =
                "SELECT packed_time, data0, data1, data7 FROM packed_records WHERE " + own +
                (newest ? " ORDER BY packed_time DESC, data0 DESC, data1 DESC, data7 DESC LIMIT 1"
                        : " ORDER BY packed_time, data0, data1, data7 LIMIT 1");
            SqliteStatement query(db_, sql.c_str());
            if (query.Step()) {
                (newest ? result.value.last : result.value.first) =
                    Unpacked(query.Int(0), query.Int(1), query.Int(2), query.Int(3));
            }
        }
    } catch (const SqliteError& error) {
        return Failed<HistorySpan>(FailureOf(error));
    }
    return result;
}

HistoryResult<std::vector<HistoryRead>> HistoryStore::Reads() {
    HistoryResult<std::vector<HistoryRead>> result;
    if (!hasSchema_) return result;
    try {
        // Version 1 has no backup column; a NULL in its place keeps the column numbers the same
        // for both queries.
        SqliteStatement query(db_, version_ >= 2
                                       ? "SELECT time, port, device, line, file, records, added, "
                                         "backup, id FROM reads ORDER BY id"
                                       : "SELECT time, port, device, line, file, records, added, "
                                         "NULL, id FROM reads ORDER BY id");
        while (query.Step()) {
            HistoryRead read;
            read.when = TimeOfText(query.Text(0));
            read.port = query.Text(1);
            read.device = static_cast<int>(query.Int(2));
            read.line = query.Text(3);
            read.file = query.Text(4);
            read.records = static_cast<int>(query.Int(5));
            read.added = static_cast<int>(query.Int(6));
            read.backup = query.Text(7);
            read.id = query.Int(8);
            result.value.push_back(std::move(read));
        }
    } catch (const SqliteError& error) {
        return Failed<std::vector<HistoryRead>>(FailureOf(error));
    }
    return result;
}
