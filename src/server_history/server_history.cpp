/*
 * Sends one device's local history to a shared PostgreSQL database and reads such histories back,
 * with server failures returned as values. SendHistoryToServer loads the local records, makes sure
 * the schema and the device exist, copies the rows into a temporary table and inserts from there
 * those the server lacks. It then notes in the local SQLite file what was confirmed, so that the
 * next send can be shorter; the note must follow the commit, or records that were not stored could
 * be skipped later. The loading and checking functions go through OnServer, which opens a
 * connection for the call and turns exceptions into fields of the result.
 */
#include "server_history/server_history.h"

#include <algorithm>
#include <cstdio>

#include "archive/history_store.h"
#include "archive/sqlite_db.h"
#include "server_history/host_identity.h"
#include "server_history/pg_connection.h"
#include "server_history/server_schema.h"

namespace {

// The server's SQLSTATE classes that mean the login was not taken: the
// server is there, but not for us; told as unreachable, since the next read
// may find it fixed.
bool IsLoginRefusal(const std::string& sqlState) {
    // rfind at position 0 is a prefix test: 28P01, a wrong password, matches class 28. 3D000 is a
    // database that does not exist.
    return sqlState.rfind("28", 0) == 0 || sqlState == "3D000";
}

// A failure without a server's code is the connection's own.
ServerFault FaultOf(const PgError& error) {
    // An empty code or 28P01 gives Unreachable; 42501, a missing privilege, gives Refused.
    const bool connecting = error.SqlState().empty() || IsLoginRefusal(error.SqlState());
    return connecting ? ServerFault::Unreachable : ServerFault::Refused;
}

// A statement that runs past this is given up, so a server that stops
// answering with the connection open costs a read no more than this.
constexpr char kStatementTimeout[] = "SET statement_timeout = 30000";

// Zero-padded fields from the largest to the smallest make text order equal time order: "09:59:59"
// sorts before "10:00:00". SendHistoryToServer relies on this when it compares with the confirmed
// newest time.
std::string TimeText(const HistoryRecord& r) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", r.year, r.month, r.day,
                  r.hour, r.minute, r.second);
    return text;
}

std::string DateText(HistoryDate date) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year, date.month, date.day);
    return text;
}

// Reads the form that TimeText writes and that the queries ask of to_char. The record's fields are
// narrower than int, so sscanf fills ints that are then cast. An empty text, as a NULL time gives,
// yields nothing.
std::optional<HistoryRecord> RecordOfTime(const std::string& time) {
    HistoryRecord r;
    int month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (std::sscanf(time.c_str(), "%d-%d-%d %d:%d:%d", &r.year, &month, &day, &hour, &minute,
                    &second) != 6) {
        return std::nullopt;
    }
    r.month = static_cast<std::uint8_t>(month);
    r.day = static_cast<std::uint8_t>(day);
    r.hour = static_cast<std::uint8_t>(hour);
    r.minute = static_cast<std::uint8_t>(minute);
    r.second = static_cast<std::uint8_t>(second);
    return r;
}

// What the local history keeps of the server's confirmations: per server,
// site and device, the newest record and the number of records the server
// held from it at the last confirmed send. A table of its own, made when
// first needed, which the history's own schema does not know of.
constexpr char kSentTable[] =
    "CREATE TABLE IF NOT EXISTS server_sent (server TEXT NOT NULL, site TEXT NOT NULL, "
    "device INTEGER NOT NULL, newest TEXT NOT NULL, count INTEGER NOT NULL, "
    "PRIMARY KEY (server, site, device))";

// Both values are taken over the records that passed DateExists, not over the whole file, so count
// can be compared with a position in that filtered list.
struct Confirmed {
    std::string newest;
    std::int64_t count = 0;
};

// Gives nothing when the table or the row is missing and on any SQLite error alike. The caller
// then sends every record, so a lost note costs time and not data.
std::optional<Confirmed> LoadConfirmed(const std::filesystem::path& file, const std::string& server,
                                       const ServerDevice& device) {
    try {
        SqliteDatabase db(file, SqliteOpen::ReadOnly);
        db.SetBusyTimeout(kHistoryBusyTimeout);
        // The table is absent until the first confirmed send, and a SELECT that names a missing
        // table would fail to prepare.
        if (db.QueryInt("SELECT count(*) FROM sqlite_master WHERE name = 'server_sent'") == 0) {
            return std::nullopt;
        }
        SqliteStatement query(db,
                              "SELECT newest, count FROM server_sent WHERE server = ?1 AND site = "
                              "?2 AND device = ?3");
        query.Bind(1, server);
        query.Bind(2, device.site);
        query.Bind(3, static_cast<std::int64_t>(device.device));
        if (!query.Step()) return std::nullopt;
        return Confirmed{query.Text(0), query.Int(1)};
    } catch (const SqliteError&) {
        return std::nullopt;
    }
}

// A note that cannot be written costs nothing but a resend next time,
// which the server takes without doubling anything.
void StoreConfirmed(const std::filesystem::path& file, const std::string& server,
                    const ServerDevice& device, const Confirmed& confirmed) {
    try {
        SqliteDatabase db(file, SqliteOpen::ReadWrite);
        db.SetBusyTimeout(kHistoryBusyTimeout);
        SqliteTransaction transaction(db);
        db.Execute(kSentTable);
        // The primary key is server, site and device, so REPLACE keeps one note for each such
        // triple, the latest.
        SqliteStatement store(db,
                              "INSERT OR REPLACE INTO server_sent (server, site, device, newest, "
                              "count) VALUES (?1, ?2, ?3, ?4, ?5)");
        store.Bind(1, server);
        store.Bind(2, device.site);
        store.Bind(3, static_cast<std::int64_t>(device.device));
        store.Bind(4, confirmed.newest);
        store.Bind(5, confirmed.count);
        store.Step();
        transaction.Commit();
    } catch (const SqliteError&) {
    }
}

// COPY's text format: tab-separated fields, one row a line. Our fields are
// numbers and times, which need no escaping.
std::string CopyRows(const std::vector<HistoryRecord>& records) {
    std::string rows;
    // A row takes at most 32 characters with a four-digit year and values of up to three digits:
    // 19 for the time, 3 x 4 for the tabs and numbers, 1 for the newline.
    rows.reserve(records.size() * 32);
    char line[64];
    for (const HistoryRecord& r : records) {
        std::snprintf(line, sizeof line, "%s\t%d\t%d\t%d\n", TimeText(r).c_str(), r.data0, r.data1,
                      r.data7);
        rows += line;
    }
    return rows;
}

// The device's id on the server, made with its site when missing.
std::string DeviceId(PgConnection& connection, const ServerDevice& device) {
    const std::string number = std::to_string(device.device);
    // The site comes first because the device's INSERT selects its id. DO NOTHING lets two
    // programs add the same site or device at once without an error, but returns no row for an
    // existing one, hence the separate SELECT for the id at the end.
    connection.Execute("INSERT INTO sites (name) VALUES ($1) ON CONFLICT (name) DO NOTHING",
                       {device.site});
    connection.Execute(
        "INSERT INTO devices (site_id, number) SELECT id, $2 FROM sites WHERE name = $1 "
        "ON CONFLICT (site_id, number) DO NOTHING",
        {device.site, number});
    const PgResult id = connection.Execute(
        "SELECT d.id FROM devices d JOIN sites s ON s.id = d.site_id "
        "WHERE s.name = $1 AND d.number = $2",
        {device.site, number});
    // Kept as text, since it only goes back to the server as a bound parameter.
    return id.Text(0, 0);
}

template <class T>
void SetFailure(ServerResult<T>* result, ServerFault fault, std::string detail) {
    result->fault = fault;
    result->detail = std::move(detail);
}

// Runs `query` on a connection of its own to the server, with the statement
// time-out set; whatever fails on the way is the result's fault.
template <class T, class Query>
ServerResult<T> OnServer(const std::string& conninfo, std::chrono::seconds connectTimeout,
                         Query query) {
    // `query` fills result.value in place, so after a failure part way it may hold some of the
    // data. Callers must look at the fault before using the value.
    ServerResult<T> result;
    try {
        PgConnection connection(conninfo, connectTimeout);
        connection.Execute(kStatementTimeout);
        query(connection, result.value);
    } catch (const ServerSchemaNewer& newer) {
        result.fault = ServerFault::NewerSchema;
        result.schemaVersion = newer.Version();
    } catch (const PgError& error) {
        SetFailure(&result, FaultOf(error), error.what());
    }
    return result;
}

// The schema version there, which a newer program's tables make a
// ServerSchemaNewer; 0 for a database without our tables.
int KnownSchemaVersion(PgConnection& connection) {
    // An older version passes through; only a higher one throws. Nothing is created or upgraded
    // here, which keeps the functions that merely read from changing the server.
    const int version = ServerSchemaVersion(connection);
    if (version > kServerSchemaVersion) throw ServerSchemaNewer(version);
    return version;
}

}  // namespace

// PostgreSQL rejects a timestamp such as 31 April, and one rejected row fails the whole COPY, so
// SendHistoryToServer sifts its records through this first.
bool DateExists(const HistoryRecord& record) {
    // The month has to be checked before it is used as an index into kDays.
    if (record.month < 1 || record.month > 12 || record.day < 1) return false;
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // By the Gregorian rule 2000 is a leap year and 1900 is not, so 29 February passes for the
    // first and fails for the second.
    const bool leap = (record.year % 4 == 0 && record.year % 100 != 0) || record.year % 400 == 0;
    const int days = kDays[record.month - 1] + (record.month == 2 && leap ? 1 : 0);
    return record.day <= days && record.hour < 24 && record.minute < 60 && record.second < 60;
}

// A failure of the local history returns before any connection is made. Later failures end in the
// catch blocks, by which time an open transaction has been rolled back, so the same records are
// offered again on the next call.
ServerSend SendHistoryToServer(const std::string& conninfo,
                               const std::filesystem::path& historyFile, const ServerDevice& device,
                               const ServerReadInfo& info, std::chrono::seconds connectTimeout) {
    ServerSend send;
    send.server = conninfo;
    auto opened = HistoryStore::Open(historyFile, HistoryAccess::Look);
    if (!opened) {
        send.fault = ServerFault::Refused;
        send.detail = HistoryFailureText(*opened.failure);
        return send;
    }
    auto loaded = opened.value->AllRecords();
    // Lets go of the store before the slow network work; LoadConfirmed and StoreConfirmed open the
    // same file again on their own.
    opened.value.reset();
    if (!loaded) {
        send.fault = ServerFault::Refused;
        send.detail = HistoryFailureText(*loaded.failure);
        return send;
    }
    std::vector<HistoryRecord> records;
    records.reserve(loaded.value.size());
    for (const HistoryRecord& r : loaded.value) {
        if (DateExists(r)) {
            records.push_back(r);
        } else {
            ++send.impossible;
        }
    }
    // Relies on AllRecords giving the records in time order: the last one is taken as the newest,
    // and the search below takes the first newer record as the start of all newer ones.
    std::string newest = records.empty() ? std::string() : TimeText(records.back());

    try {
        PgConnection connection(conninfo, connectTimeout);
        connection.Execute(kStatementTimeout);
        EnsureServerSchema(connection);
        const std::string server = connection.ServerKey();

        // Only what came after the last confirmed send, unless records older
        // than it have come since (an import): then all, which the server
        // takes without doubling.
        std::vector<HistoryRecord> toSend = records;
        if (const auto confirmed = LoadConfirmed(historyFile, server, device)) {
            const auto newer = std::find_if(records.begin(), records.end(), [&](const auto& r) {
                return TimeText(r) > confirmed->newest;
            });
            // The number of records not newer than the confirmed time. With 100 confirmed and 3
            // added since, it is still 100 and only the 3 are sent; if an import also put 2 among
            // the old ones, it is 102 and everything is sent. A record with the same second as the
            // confirmed newest counts as old, so a late one also leads to a full send. With
            // nothing new, toSend becomes empty and the read is still logged.
            const auto older = static_cast<std::int64_t>(newer - records.begin());
            if (older == confirmed->count) toSend.assign(newer, records.end());
        }

        // The site and the device are made first, each statement on its own:
        // in the records' transaction, a new site's row would hold every
        // other send to that site until it commits.
        const std::string deviceId = DeviceId(connection, device);
        PgTransaction transaction(connection);
        // COPY has no ON CONFLICT clause, so the rows land in this table first and the INSERT
        // below skips those already stored. ON COMMIT DROP needs the surrounding transaction:
        // outside one the table would vanish as soon as it was made.
        connection.Execute(
            "CREATE TEMPORARY TABLE staged (time timestamp, data0 smallint, data1 smallint, "
            "data7 smallint) ON COMMIT DROP");
        connection.CopyIn("COPY staged FROM STDIN", CopyRows(toSend));
        const PgResult inserted = connection.Execute(
            "INSERT INTO device_records (device_id, time, data0, data1, data7) "
            "SELECT $1, time, data0, data1, data7 FROM staged ON CONFLICT DO NOTHING",
            {deviceId});
        // Both counts are set before the commit, so they describe stored data only when the fault
        // stays None. `added` leaves out the rows skipped as duplicates: 103 offered may give 3
        // added.
        send.offered = static_cast<std::int64_t>(toSend.size());
        send.added = inserted.Changed();
        // In the same transaction as the records, so the log of reads and the data it counts
        // appear together or not at all.
        connection.Execute(
            "INSERT INTO reads (device_id, computer, os_user, line, records, added) "
            "VALUES ($1, $2, $3, $4, $5, $6)",
            {deviceId, ComputerName(), UserName(), info.line, std::to_string(send.offered),
             std::to_string(send.added)});
        transaction.Commit();
        // Describes all valid records, not just those sent now, because the next send compares it
        // with the full list. Without records it stores an empty time and 0; every later time
        // sorts after the empty text, so 0 older records match and all are sent.
        StoreConfirmed(historyFile, server, device,
                       Confirmed{newest, static_cast<std::int64_t>(records.size())});
    } catch (const ServerSchemaNewer& newer) {
        send.fault = ServerFault::NewerSchema;
        send.schemaVersion = newer.Version();
    } catch (const PgError& error) {
        send.fault = FaultOf(error);
        send.detail = error.what();
    }
    return send;
}

std::string ServerFailureText(ServerFault fault, const std::string& detail, int schemaVersion) {
    switch (fault) {
        case ServerFault::None:
            return {};
        case ServerFault::Unreachable:
            return "сервер истории недоступен: " + detail;
        case ServerFault::NewerSchema:
            return "история на сервере ведется более новой версией программы (схема " +
                   std::to_string(schemaVersion) + ", эта программа знает " +
                   std::to_string(kServerSchemaVersion) + "); сервер не изменен";
        case ServerFault::Refused:
            return "сервер истории не принял записи: " + detail;
    }
    // Reached only by a value outside the enumeration, since every case above returns.
    return {};
}

std::string ServerSendText(const ServerSend& send) {
    std::string text;
    if (send.Sent()) {
        text = "сервер истории: передано записей " + std::to_string(send.offered) + ", новых " +
               std::to_string(send.added);
    } else {
        text = ServerFailureText(send.fault, send.detail, send.schemaVersion);
        // Another read would meet the same newer schema, so the promise to send the records next
        // time is left out for it.
        if (send.fault != ServerFault::NewerSchema) {
            text += "; записи будут переданы при следующем чтении";
        }
    }
    // The count is made before connecting, so it is told after a failed send as well as a
    // successful one.
    if (send.impossible > 0) {
        text += "; записей с несуществующей датой не передано: " + std::to_string(send.impossible);
    }
    return text;
}

ServerResult<std::vector<HistoryRecord>> LoadServerRecords(const std::string& conninfo,
                                                           const ServerDevice& device,
                                                           HistoryDate from, HistoryDate to,
                                                           std::chrono::seconds connectTimeout) {
    return OnServer<std::vector<HistoryRecord>>(
        conninfo, connectTimeout,
        [&](PgConnection& connection, std::vector<HistoryRecord>& records) {
            // A database without our tables gives an empty list and no fault, where the query
            // itself would fail on the missing tables.
            if (KnownSchemaVersion(connection) == 0) return;
            // The end is the day after `to`, so the whole last day is in.
            const PgResult rows = connection.Execute(
                "SELECT to_char(r.time, 'YYYY-MM-DD HH24:MI:SS'), r.data0, r.data1, r.data7 "
                "FROM device_records r JOIN devices d ON d.id = r.device_id "
                "JOIN sites s ON s.id = d.site_id "
                "WHERE s.name = $1 AND d.number = $2 AND r.time >= $3::date "
                "AND r.time < $4::date + 1 ORDER BY r.time, r.data0, r.data1, r.data7",
                {device.site, std::to_string(device.device), DateText(from), DateText(to)});
            records.reserve(static_cast<std::size_t>(rows.Rows()));
            for (int i = 0; i < rows.Rows(); ++i) {
                // to_char in the query fixes the form of the time whatever the session's date
                // style, which is what RecordOfTime needs. A row whose time does not parse is left
                // out instead of failing the load.
                std::optional<HistoryRecord> r = RecordOfTime(rows.Text(i, 0));
                if (!r) continue;
                r->data0 = static_cast<std::uint8_t>(rows.Int(i, 1));
                r->data1 = static_cast<std::uint8_t>(rows.Int(i, 2));
                r->data7 = static_cast<std::uint8_t>(rows.Int(i, 3));
                records.push_back(*r);
            }
        });
}

// Reads the version and changes nothing. A value of 0 without a fault means that the server
// answers but has no tables of ours yet.
ServerResult<int> CheckServer(const std::string& conninfo, std::chrono::seconds connectTimeout) {
    return OnServer<int>(conninfo, connectTimeout, [](PgConnection& connection, int& version) {
        version = KnownSchemaVersion(connection);
    });
}

bool ConninfoHasPassword(const std::string& conninfo) { return PgConninfoHasPassword(conninfo); }

ServerResult<int> MakeServerSchema(const std::string& conninfo,
                                   std::chrono::seconds connectTimeout) {
    return OnServer<int>(conninfo, connectTimeout, [](PgConnection& connection, int& version) {
        EnsureServerSchema(connection);
        // Read back from the server, so the value is what is there after the call and not what was
        // meant to be.
        version = ServerSchemaVersion(connection);
    });
}

ServerResult<std::vector<ServerDeviceSpan>> LoadServerDevices(const std::string& conninfo,
                                                              std::chrono::seconds connectTimeout) {
    return OnServer<std::vector<ServerDeviceSpan>>(
        conninfo, connectTimeout,
        [](PgConnection& connection, std::vector<ServerDeviceSpan>& spans) {
            if (KnownSchemaVersion(connection) == 0) return;
            // The LEFT JOIN keeps a device that has no records yet. count(r.time) skips NULL and
            // gives it 0, while min and max are NULL, arrive as empty text and leave `first` and
            // `last` unset.
            const PgResult rows = connection.Execute(
                "SELECT s.name, d.number, count(r.time), "
                "to_char(min(r.time), 'YYYY-MM-DD HH24:MI:SS'), "
                "to_char(max(r.time), 'YYYY-MM-DD HH24:MI:SS') "
                "FROM devices d JOIN sites s ON s.id = d.site_id "
                "LEFT JOIN device_records r ON r.device_id = d.id "
                "GROUP BY s.name, d.number ORDER BY s.name, d.number");
            for (int i = 0; i < rows.Rows(); ++i) {
                ServerDeviceSpan span;
                span.device.site = rows.Text(i, 0);
                span.device.device = static_cast<int>(rows.Int(i, 1));
                span.records = rows.Int(i, 2);
                span.first = RecordOfTime(rows.Text(i, 3));
                span.last = RecordOfTime(rows.Text(i, 4));
                spans.push_back(span);
            }
        });
}
