#include "archive/history_store.h"

#include <sqlite3.h>

#include <cerrno>
#include <cstdio>
#include <utility>

#include "platform/utf8_path.h"

namespace {

// "ORB3": marks a database as this program's history, so that another
// program's database with a user_version of its own is not taken for one.
constexpr std::int64_t kApplicationId = 0x4F524233;

constexpr std::int64_t kSecondsPerDay = 86'400;

std::int64_t PackedTime(int year, int month, int day, int secondOfDay) {
    return ((std::int64_t{year} * 256 + month) * 256 + day) * kSecondsPerDay + secondOfDay;
}

std::int64_t PackedTime(const HistoryRecord& r) {
    return PackedTime(r.year, r.month, r.day, (r.hour * 60 + r.minute) * 60 + r.second);
}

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
constexpr char kSchema[] = R"(
CREATE TABLE packed_records (
    packed_time INTEGER NOT NULL,
    data0 INTEGER NOT NULL,
    data1 INTEGER NOT NULL,
    data7 INTEGER NOT NULL,
    PRIMARY KEY (packed_time, data0, data1, data7)
) WITHOUT ROWID;
CREATE VIEW records (time, data0, data1, data7) AS
    SELECT printf('%04d-%02d-%02d %02d:%02d:%02d', packed_time / 5662310400,
                  packed_time / 22118400 % 256, packed_time / 86400 % 256,
                  packed_time % 86400 / 3600, packed_time % 3600 / 60, packed_time % 60),
           data0, data1, data7
    FROM packed_records ORDER BY packed_time, data0, data1, data7;
CREATE TABLE reads (
    id INTEGER PRIMARY KEY,
    time TEXT NOT NULL,
    port TEXT,
    device INTEGER,
    line TEXT,
    file TEXT,
    records INTEGER NOT NULL,
    added INTEGER NOT NULL
);
PRAGMA application_id = 1330790963;
PRAGMA user_version = 1;
)";
static_assert(kApplicationId == 1330790963);
static_assert(kHistorySchemaVersion == 1, "kSchema sets user_version 1");

std::string TimeText(const LocalDateTime& t) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day,
                  t.hour, t.minute, t.second);
    return text;
}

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

template <class T>
HistoryResult<T> Failed(HistoryFailure failure) {
    HistoryResult<T> result;
    result.failure = std::move(failure);
    return result;
}

bool HasSchema(SqliteDatabase& db) {
    return db.QueryInt("SELECT count(*) FROM sqlite_master") > 0 ||
           db.QueryInt("PRAGMA application_id") != 0 || db.QueryInt("PRAGMA user_version") != 0;
}

// Why an existing database cannot be taken as a history; nothing when it can.
std::optional<HistoryFailure> Refusal(SqliteDatabase& db, const std::filesystem::path& file) {
    HistoryFailure failure;
    failure.file = file;
    const std::int64_t version = db.QueryInt("PRAGMA user_version");
    if (db.QueryInt("PRAGMA application_id") != kApplicationId || version < 1) {
        failure.fault = HistoryFault::Foreign;
        return failure;
    }
    if (version > kHistorySchemaVersion) {
        failure.fault = HistoryFault::NewerSchema;
        failure.schemaVersion = static_cast<int>(version);
        return failure;
    }
    return std::nullopt;
}

}  // namespace

std::filesystem::path HistoryPathFor(const std::filesystem::path& archive) {
    std::filesystem::path history = archive;
    if (history.extension() == ".dat") {
        history.replace_extension(".history.sqlite");
    } else {
        history += ".history.sqlite";
    }
    return history;
}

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

HistoryResult<std::unique_ptr<HistoryStore>> HistoryStore::Open(
    const std::filesystem::path& file, HistoryAccess access,
    std::chrono::milliseconds busyTimeout) {
    using Result = HistoryResult<std::unique_ptr<HistoryStore>>;
    if (access == HistoryAccess::Look) {
        std::error_code error;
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
            if (auto refusal = Refusal(db, file)) {
                return Failed<std::unique_ptr<HistoryStore>>(std::move(*refusal));
            }
        }
        if (access == HistoryAccess::Add) {
            if (db.IsReadOnly()) {
                return Failed<std::unique_ptr<HistoryStore>>({HistoryFault::ReadOnly, file, 0, {}});
            }
            if (!hasSchema) {
                // Another program may be making it at the same moment: under
                // the write lock, the first one makes it and the other finds it.
                SqliteTransaction transaction(db);
                if (!HasSchema(db)) db.Execute(kSchema);
                transaction.Commit();
                if (auto refusal = Refusal(db, file)) {
                    return Failed<std::unique_ptr<HistoryStore>>(std::move(*refusal));
                }
                hasSchema = true;
            }
        }
        Result result;
        result.value.reset(new HistoryStore(file, std::move(db), hasSchema));
        return result;
    } catch (const SqliteError& error) {
        return Failed<std::unique_ptr<HistoryStore>>(::FailureOf(file, error));
    }
}

HistoryStore::HistoryStore(std::filesystem::path file, SqliteDatabase db, bool hasSchema)
    : file_(std::move(file)), db_(std::move(db)), hasSchema_(hasSchema) {}

HistoryFailure HistoryStore::FailureOf(const SqliteError& error) const {
    return ::FailureOf(file_, error);
}

HistoryResult<int> HistoryStore::Merge(std::span<const HistoryRecord> records, HistoryRead read) {
    const std::vector<HistoryRecord> all(records.begin(), records.end());
    return MergeAll(std::span(&all, 1), std::span(&read, 1));
}

HistoryResult<int> HistoryStore::MergeAll(std::span<const std::vector<HistoryRecord>> records,
                                          std::span<HistoryRead> reads) {
    HistoryResult<int> result;
    try {
        SqliteTransaction transaction(db_);
        SqliteStatement insert(db_,
                               "INSERT OR IGNORE INTO packed_records "
                               "(packed_time, data0, data1, data7) VALUES (?1, ?2, ?3, ?4)");
        SqliteStatement insertRead(db_,
                                   "INSERT INTO reads (time, port, device, line, file, records, "
                                   "added) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
        for (std::size_t i = 0; i < records.size() && i < reads.size(); ++i) {
            HistoryRead& read = reads[i];
            read.records = static_cast<int>(records[i].size());
            read.added = 0;
            for (const HistoryRecord& r : records[i]) {
                insert.Bind(1, PackedTime(r));
                insert.Bind(2, std::int64_t{r.data0});
                insert.Bind(3, std::int64_t{r.data1});
                insert.Bind(4, std::int64_t{r.data7});
                insert.Step();
                read.added += db_.Changes();
                insert.Reset();
            }
            // An empty text is no value: NULL, as sqlite3 users expect.
            const auto bindText = [&](int index, const std::string& text) {
                if (text.empty()) {
                    insertRead.BindNull(index);
                } else {
                    insertRead.Bind(index, text);
                }
            };
            insertRead.Bind(1, TimeText(read.when));
            bindText(2, read.port);
            if (read.device == 0) {
                insertRead.BindNull(3);
            } else {
                insertRead.Bind(3, std::int64_t{read.device});
            }
            bindText(4, read.line);
            bindText(5, read.file);
            insertRead.Bind(6, std::int64_t{read.records});
            insertRead.Bind(7, std::int64_t{read.added});
            insertRead.Step();
            insertRead.Reset();
            result.value += read.added;
        }
        transaction.Commit();
    } catch (const SqliteError& error) {
        for (HistoryRead& read : reads) read.added = 0;
        return Failed<int>(FailureOf(error));
    }
    return result;
}

HistoryResult<std::vector<HistoryRecord>> HistoryStore::RecordsBetween(std::int64_t from,
                                                                       std::int64_t to) {
    HistoryResult<std::vector<HistoryRecord>> result;
    if (!hasSchema_) return result;
    try {
        SqliteStatement query(db_,
                              "SELECT packed_time, data0, data1, data7 FROM packed_records "
                              "WHERE packed_time BETWEEN ?1 AND ?2 "
                              "ORDER BY packed_time, data0, data1, data7");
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

HistoryResult<std::vector<HistoryRecord>> HistoryStore::Records(HistoryDate from, HistoryDate to) {
    return RecordsBetween(PackedTime(from.year, from.month, from.day, 0),
                          PackedTime(to.year, to.month, to.day, kSecondsPerDay - 1));
}

HistoryResult<std::vector<HistoryRecord>> HistoryStore::AllRecords() {
    return RecordsBetween(INT64_MIN, INT64_MAX);
}

HistoryResult<HistorySpan> HistoryStore::Span() {
    HistoryResult<HistorySpan> result;
    if (!hasSchema_) return result;
    try {
        result.value.records = db_.QueryInt("SELECT count(*) FROM packed_records");
        for (const bool newest : {false, true}) {
            SqliteStatement query(db_, newest ? "SELECT packed_time, data0, data1, data7 FROM "
                                                "packed_records ORDER BY packed_time DESC, data0 "
                                                "DESC, data1 DESC, data7 DESC LIMIT 1"
                                              : "SELECT packed_time, data0, data1, data7 FROM "
                                                "packed_records ORDER BY packed_time, data0, "
                                                "data1, data7 LIMIT 1");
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
        SqliteStatement query(db_,
                              "SELECT time, port, device, line, file, records, added FROM reads "
                              "ORDER BY id");
        while (query.Step()) {
            HistoryRead read;
            read.when = TimeOfText(query.Text(0));
            read.port = query.Text(1);
            read.device = static_cast<int>(query.Int(2));
            read.line = query.Text(3);
            read.file = query.Text(4);
            read.records = static_cast<int>(query.Int(5));
            read.added = static_cast<int>(query.Int(6));
            result.value.push_back(std::move(read));
        }
    } catch (const SqliteError& error) {
        return Failed<std::vector<HistoryRead>>(FailureOf(error));
    }
    return result;
}
