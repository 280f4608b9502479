#include "journal.h"

#include <cstdio>
#include <ctime>

#include "platform/local_time.h"
#include "platform/utf8_path.h"

namespace station {

namespace {

constexpr int kJournalSchemaVersion = 1;

const char* const kSchema =
    "CREATE TABLE IF NOT EXISTS attempts ("
    " id INTEGER PRIMARY KEY,"
    " time TEXT NOT NULL,"
    " moment INTEGER NOT NULL,"
    " site TEXT NOT NULL,"
    " line TEXT NOT NULL,"
    " device INTEGER NOT NULL,"
    " outcome TEXT NOT NULL,"
    " ok INTEGER NOT NULL,"
    " detail TEXT NOT NULL,"
    " added INTEGER NOT NULL,"
    " duration_ms INTEGER NOT NULL,"
    " round_start INTEGER NOT NULL,"
    " try INTEGER NOT NULL);"
    "CREATE INDEX IF NOT EXISTS attempts_of_device ON attempts (site, device, id);";

const char* const kColumns =
    "moment, site, line, device, outcome, ok, detail, added, duration_ms, round_start, try";

}  // namespace

std::string LocalTimeText(std::int64_t moment) {
    const std::tm tm = LocalTimeOf(static_cast<std::time_t>(moment));
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return text;
}

Journal::Journal(const std::string& path, bool create)
    : db_(PathFromUtf8(path), create ? SqliteOpen::ReadWriteCreate : SqliteOpen::ReadOnly) {
    // Several stations' status runs may look while the station writes.
    db_.SetBusyTimeout(std::chrono::milliseconds(10'000));
    if (!create) return;
    const std::int64_t version = db_.QueryInt("PRAGMA user_version");
    if (version > kJournalSchemaVersion) {
        throw SqliteError(0,
                          "журнал более новой версии программы (" + std::to_string(version) + ")");
    }
    db_.Execute(kSchema);
    db_.Execute("PRAGMA user_version = 1");
}

void Journal::Add(const Attempt& attempt) {
    const std::lock_guard<std::mutex> lock(mutex_);
    SqliteStatement insert(db_, (std::string("INSERT INTO attempts (time, ") + kColumns +
                                 ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
                                    .c_str());
    insert.Bind(1, LocalTimeText(attempt.moment));
    insert.Bind(2, attempt.moment);
    insert.Bind(3, attempt.site);
    insert.Bind(4, attempt.line);
    insert.Bind(5, std::int64_t{attempt.device});
    insert.Bind(6, attempt.outcome);
    insert.Bind(7, std::int64_t{attempt.ok ? 1 : 0});
    insert.Bind(8, attempt.detail);
    insert.Bind(9, std::int64_t{attempt.added});
    insert.Bind(10, attempt.durationMs);
    insert.Bind(11, attempt.roundStart);
    insert.Bind(12, std::int64_t{attempt.tryNumber});
    insert.Step();
}

std::optional<Attempt> Journal::Last(const std::string& site, int device) {
    return LastWhere(site, device, "");
}

std::optional<Attempt> Journal::LastGood(const std::string& site, int device) {
    return LastWhere(site, device, " AND ok = 1");
}

std::optional<Attempt> Journal::LastWhere(const std::string& site, int device,
                                          const char* condition) {
    const std::lock_guard<std::mutex> lock(mutex_);
    // A journal opened to look at before the station ever wrote it.
    if (db_.QueryInt("SELECT count(*) FROM sqlite_master WHERE name = 'attempts'") == 0)
        return std::nullopt;
    SqliteStatement query(
        db_, (std::string("SELECT ") + kColumns + " FROM attempts WHERE site = ? AND device = ?" +
              condition + " ORDER BY id DESC LIMIT 1")
                 .c_str());
    query.Bind(1, site);
    query.Bind(2, std::int64_t{device});
    if (!query.Step()) return std::nullopt;
    Attempt attempt;
    attempt.moment = query.Int(0);
    attempt.site = query.Text(1);
    attempt.line = query.Text(2);
    attempt.device = static_cast<int>(query.Int(3));
    attempt.outcome = query.Text(4);
    attempt.ok = query.Int(5) != 0;
    attempt.detail = query.Text(6);
    attempt.added = static_cast<int>(query.Int(7));
    attempt.durationMs = query.Int(8);
    attempt.roundStart = query.Int(9);
    attempt.tryNumber = static_cast<int>(query.Int(10));
    return attempt;
}

std::string JournalFailureText(const std::string& path, const SqliteError& error) {
    return "журнал " + path + " не удается открыть или записать: " + error.Text();
}

}  // namespace station
