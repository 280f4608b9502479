// orbi3-station-status-bench: `orbi3-station status` of 1,000 devices (33
// sites), each with a history of two days and 30 tries in the journal: the
// configuration read and checked, every device's journal rows and history
// looked at, the text made. A measurement, not a test.
//
//   orbi3-station-status-bench [RUNS]   (default 5)
//
// Target: under a second.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <variant>
#include <vector>

#include "archive/batch_read.h"
#include "archive/history_store.h"
#include "archive/sqlite_db.h"
#include "journal.h"
#include "station_config.h"
#include "station_status.h"

namespace {

namespace fs = std::filesystem;
using SteadyClock = std::chrono::steady_clock;

constexpr int kDevices = 1000;
constexpr int kTriesEach = 30;
constexpr double kTargetMs = 1000;

}  // namespace

int main(int argc, char** argv) {
    // Text that is not a number gives 0 and so becomes one run; at least one is needed for a best
    // time to exist.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const fs::path folder = fs::temp_directory_path() / "orbi3-station-status-bench";
    fs::remove_all(folder);
    fs::create_directories(folder);

    std::string text = "quiet_allowance = \"1d\"\n";
    int devices = 0;
    // Sites are added until the devices run out: 32 sites of 31 make 992, and the 33rd takes the
    // remaining 8.
    for (int site = 1; devices < kDevices; ++site) {
        const int count = std::min(31, kDevices - devices);
        text += "[[site]]\nname = \"Объект " + std::to_string(site) + "\"\nline = \"/dev/ttyUSB" +
                std::to_string(site) + "\"\ndevices = \"1-" + std::to_string(count) +
                "\"\nfolder = \"site-" + std::to_string(site) + "\"\nevery = \"6h\"\n";
        devices += count;
    }
    const fs::path configFile = folder / "station.toml";
    // The temporary stream closes at the end of this statement, so the file is complete before it
    // is loaded.
    std::ofstream(configFile) << text;
    auto loaded = station::LoadConfig(configFile.string());
    // Leaving here on an error is what lets the std::get below take the configuration without
    // throwing.
    if (auto* error = std::get_if<station::ConfigError>(&loaded)) {
        std::fprintf(stderr, "%s\n", error->text.c_str());
        return 1;
    }
    const station::StationConfig config = std::get<station::StationConfig>(loaded);

    // The journal, filled in one transaction.
    const std::int64_t now = std::time(nullptr);
    { station::Journal made(config.JournalPath(), true); }
    {
        SqliteDatabase db(config.JournalPath(), SqliteOpen::ReadWrite);
        // Without it SQLite would commit each of the 30,000 rows on its own, which makes the fill
        // far slower.
        SqliteTransaction transaction(db);
        SqliteStatement insert(db,
                               "INSERT INTO attempts (time, moment, site, line, device, outcome, "
                               "ok, detail, added, duration_ms, round_start, try) VALUES "
                               "('', ?, ?, ?, ?, 'прочитано', 1, '', 12, 1500, ?, 1)");
        // Tries are the outer loop, so rows go in oldest first and one device's rows lie scattered
        // among those of all the others.
        for (int t = 0; t < kTriesEach; ++t) {
            for (const station::SiteConfig& site : config.sites) {
                for (const int device : site.devices) {
                    // Six hours apart, like the sites' "every": t = 0 is 180 hours ago, t = 29 is
                    // 6 hours ago.
                    const std::int64_t moment = now - (kTriesEach - t) * 6 * 3600;
                    insert.Bind(1, moment);
                    insert.Bind(2, site.name);
                    insert.Bind(3, site.address.text);
                    insert.Bind(4, std::int64_t{device});
                    insert.Bind(5, moment);
                    insert.Step();
                    // SQLite takes new bindings only after a reset; the statement itself is
                    // prepared once and reused.
                    insert.Reset();
                }
            }
        }
        transaction.Commit();
    }
    // Each device's history: two days of records.
    for (const station::SiteConfig& site : config.sites) {
        for (const int device : site.devices) {
            // The history's path is derived from the batch read's own file name in the site's
            // folder, not spelled out here.
            const fs::path file = fs::path(site.folder) / BatchFileName(device);
            auto store = HistoryStore::Open(HistoryPathFor(file), HistoryAccess::Add);
            if (!store) return 1;
            std::vector<HistoryRecord> records;
            for (int i = 0; i < 96; ++i) {
                // Half-hour steps: i = 47 is 11 June 23:30, i = 48 is 12 June 00:00, and i = 95
                // ends the second day at 23:30.
                records.push_back({2026, 6, static_cast<std::uint8_t>(11 + i / 48),
                                   static_cast<std::uint8_t>(i % 48 / 2),
                                   static_cast<std::uint8_t>(i % 2 * 30), 0, 1, 2,
                                   static_cast<std::uint8_t>(i)});
            }
            if (!store.value->Merge(records, HistoryRead{})) return 1;
        }
    }

    // Starts above any real run; the smallest time is kept because other work on the machine can
    // only lengthen a run.
    double best = 1e9;
    std::size_t marked = 0;
    for (int run = 0; run < runs; ++run) {
        const auto start = SteadyClock::now();
        // Loaded anew inside the timed part, since reading and checking the configuration belongs
        // to the cost of the status. The journal is likewise opened afresh in each run.
        auto again = station::LoadConfig(configFile.string());
        station::Journal journal(config.JournalPath(), false);
        station::SystemZone zone;
        const std::vector<station::DeviceStatus> status =
            station::CollectStatus(std::get<station::StationConfig>(again), &journal, now, zone);
        const std::string out = station::StatusText(status);
        const double ms =
            std::chrono::duration<double, std::milli>(SteadyClock::now() - start).count();
        best = std::min(best, ms);
        // Counted after the time is taken, so it adds nothing to the measurement; the figure
        // printed is the last run's.
        marked = static_cast<std::size_t>(
            std::count_if(status.begin(), status.end(),
                          [](const station::DeviceStatus& d) { return !d.marks.empty(); }));
        // A status that leaves out devices or makes no text would look fast, so it ends the bench
        // with a failure.
        if (status.size() != static_cast<std::size_t>(kDevices) || out.empty()) return 1;
    }
    std::printf(
        "status of %d devices (%d tries each in the journal): best of %d runs %.0f ms "
        "(target under %.0f ms)%s; %zu marked\n",
        kDevices, kTriesEach, runs, best, kTargetMs, best < kTargetMs ? "" : "  MISSED", marked);
    fs::remove_all(folder);
    return 0;
}
