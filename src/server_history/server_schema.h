#pragma once

// The shared history's tables on the server (schema version
// kServerSchemaVersion, kept in orbi3_schema):
//
//   sites (id, name UNIQUE): a place with devices, named by the people who
//       read it ("Котельная 3").
//   devices (id, site_id, number 1..31, UNIQUE (site_id, number)).
//   device_records (device_id, time, data0, data1, data7), keyed by all
//       five, so a record is there once; the key serves "one device, one
//       period". time is a timestamp without time zone: local time as the
//       device stamped it, with the year the local history gave it.
//   reads (id, device_id, at, computer, os_user, line, records, added):
//       each send, when (the server's clock), from which computer, user and
//       line, how many records it offered and how many were new.
//   records: a view with site, device, time, data0, data1, data7, for
//       anyone's SQL.

#include "server_history/pg_connection.h"

inline constexpr int kServerSchemaVersion = 1;

// The schema is there after this, made in one transaction when the
// database holds none. Throws PgError when it cannot be made (no privilege)
// and ServerSchemaNewer for a schema of a newer program, which is left
// untouched.
void EnsureServerSchema(PgConnection& connection);

// The schema version the database holds; 0 when none.
int ServerSchemaVersion(PgConnection& connection);

class ServerSchemaNewer : public std::runtime_error {
  public:
    explicit ServerSchemaNewer(int version)
        : std::runtime_error("newer schema"), version_(version) {}
    int Version() const { return version_; }

  private:
    int version_;
};
