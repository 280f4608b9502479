/*
 * Finds which schema version a PostgreSQL database holds and, where it finds none, creates the
 * tables, the view and the version row in one transaction. The version is read first without a
 * lock, so a database already set up costs only two queries. Only a reading of 0 leads to the
 * lock, a second reading and the script.
 */
#include "server_history/server_schema.h"

#include <string>

namespace {

// Order matters: a table named in REFERENCES must already exist, and the view needs all three
// tables it joins.
constexpr char kSchema[] = R"(
CREATE TABLE orbi3_schema (version integer NOT NULL);
CREATE TABLE sites (
    id integer GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    name text NOT NULL UNIQUE
);
CREATE TABLE devices (
    id integer GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    site_id integer NOT NULL REFERENCES sites (id),
    number smallint NOT NULL CHECK (number BETWEEN 1 AND 31),
    UNIQUE (site_id, number)
);
CREATE TABLE device_records (
    device_id integer NOT NULL REFERENCES devices (id),
    time timestamp without time zone NOT NULL,
    data0 smallint NOT NULL CHECK (data0 BETWEEN 0 AND 255),
    data1 smallint NOT NULL CHECK (data1 BETWEEN 0 AND 255),
    data7 smallint NOT NULL CHECK (data7 BETWEEN 0 AND 255),
    PRIMARY KEY (device_id, time, data0, data1, data7)
);
CREATE TABLE reads (
    id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    device_id integer NOT NULL REFERENCES devices (id),
    at timestamp with time zone NOT NULL DEFAULT now(),
    computer text NOT NULL,
    os_user text NOT NULL,
    line text NOT NULL,
    records integer NOT NULL,
    added integer NOT NULL
);
CREATE VIEW records AS
    SELECT s.name AS site, d.number AS device, r.time, r.data0, r.data1, r.data7
    FROM device_records r JOIN devices d ON d.id = r.device_id JOIN sites s ON s.id = d.site_id;
)";

// Any number of our own: two programs making the schema at once take turns.
constexpr char kSchemaLock[] = "SELECT pg_advisory_xact_lock(730317)";

}  // namespace

int ServerSchemaVersion(PgConnection& connection) {
    // to_regclass gives NULL for a missing table where a plain SELECT would fail, and a failed
    // statement would abort the transaction EnsureServerSchema may have open.
    const PgResult table = connection.Execute("SELECT to_regclass('orbi3_schema') IS NOT NULL");
    if (table.Text(0, 0) != "t") return 0;
    const PgResult version = connection.Execute("SELECT max(version) FROM orbi3_schema");
    // max() over an empty table still returns one row, holding NULL.
    return version.Text(0, 0).empty() ? 0 : static_cast<int>(version.Int(0, 0));
}

void EnsureServerSchema(PgConnection& connection) {
    int version = ServerSchemaVersion(connection);
    if (version == 0) {
        PgTransaction transaction(connection);
        // Held until the transaction ends, so it must be taken inside it.
        connection.Execute(kSchemaLock);
        // Another program may have made the tables while this one waited for the lock.
        version = ServerSchemaVersion(connection);
        if (version == 0) {
            connection.ExecuteScript(kSchema);
            connection.Execute("INSERT INTO orbi3_schema (version) VALUES ($1)",
                               {std::to_string(kServerSchemaVersion)});
            transaction.Commit();
            return;
        }
    }
    // Judges whichever reading came last: with kServerSchemaVersion 1, a 2 throws and a 1 passes.
    if (version > kServerSchemaVersion) throw ServerSchemaNewer(version);
}
