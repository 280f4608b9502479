#pragma once

// The station's journal: every try to read a device, in an SQLite file
// (orbi3-station.journal.sqlite) that opens with sqlite3. The schema
// (version 1 in `PRAGMA user_version`):
//
//   attempts (id, time, moment, site, line, device, outcome, ok, detail,
//       added, duration_ms, round_start, try): `time` is the computer's
//       local time as 'YYYY-MM-DD HH:MM:SS', `moment` the same in seconds
//       since 1970 (UTC); `outcome` our word for how it ended ("прочитано",
//       "остановлено", "нет ответа", ...), `ok` 1 for a good read, `detail`
//       the read's whole line as orbi3-cli read --dir prints it, `added`
//       the records the file took; `round_start` is the moment the due read
//       this try belongs to began and `try` its number within it (1 first).

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "archive/sqlite_db.h"

namespace station {

struct Attempt {
    std::int64_t moment = 0;
    std::string site;
    std::string line;
    int device = 0;
    std::string outcome;
    bool ok = false;
    std::string detail;
    int added = 0;
    std::int64_t durationMs = 0;
    std::int64_t roundStart = 0;
    int tryNumber = 1;
};

class Journal {
  public:
    // Opens or makes the journal; throws SqliteError.
    Journal(const std::string& path, bool create);

    // Safe from several threads.
    void Add(const Attempt& attempt);
    // The latest try of a device, and its latest good read.
    std::optional<Attempt> Last(const std::string& site, int device);
    std::optional<Attempt> LastGood(const std::string& site, int device);

  private:
    std::optional<Attempt> LastWhere(const std::string& site, int device, const char* condition);

    std::mutex mutex_;
    SqliteDatabase db_;
};

// Why the journal cannot be used, in our words, naming its file.
std::string JournalFailureText(const std::string& path, const SqliteError& error);

// The local time of a moment as the journal writes it: "2026-06-12 06:00:00".
std::string LocalTimeText(std::int64_t moment);

}  // namespace station
