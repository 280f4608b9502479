// orbi3-server-bench: the shared history on a PostgreSQL server of its own
// (tests/server/pg-cluster) that holds 10 million records of 1,000 devices:
// a full ring sent, a month's records of one device read back, and 50
// devices sent at once. A measurement, not a test.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "archive/history_store.h"
#include "server_history/pg_connection.h"
#include "server_history/server_history.h"
#include "server_history/server_schema.h"

namespace {

using Steady = std::chrono::steady_clock;

// Elapsed time keeps its fraction, and the steady clock means an adjustment of the system time
// cannot distort a measurement.
double Ms(Steady::time_point from) {
    return std::chrono::duration<double, std::milli>(Steady::now() - from).count();
}

// A local history of one ring: 1020 records every half hour up to `last`.
std::filesystem::path MakeHistory(const std::filesystem::path& folder, int n) {
    // The number is part of the file name, so each n gets a history of its own: 0 for the single
    // send, 1 to 50 for the sends at once.
    const std::filesystem::path file = folder / ("d" + std::to_string(n) + ".history.sqlite");
    std::vector<HistoryRecord> records;
    for (int i = 0; i < 1020; ++i) {
        // Minutes since 1 January 2035, 00:00. The last, i = 1019, gives 30570 minutes: day 1 + 21
        // = 22, hour 509 % 24 = 5, minute 30. All records stay within January, so the month needs
        // no arithmetic.
        const int minutes = i * 30;
        records.push_back({2035, 1, static_cast<std::uint8_t>(1 + minutes / 1440),
                           static_cast<std::uint8_t>(minutes / 60 % 24),
                           static_cast<std::uint8_t>(minutes % 60), 0, static_cast<std::uint8_t>(i),
                           static_cast<std::uint8_t>(n), 0});
    }
    auto store = HistoryStore::Open(file, HistoryAccess::Add);
    HistoryRead read;
    read.device = 1;
    store.value->Merge(records, read);
    return file;
}

}  // namespace

int main() {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / "orbi3-server-bench";
    // The path is the same on every run, so whatever an interrupted run left there is cleared
    // before the script starts.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::string state = (folder / "cluster").string();
    const std::string script = ORBI3_PG_CLUSTER;
    if (std::system((script + " start " + state).c_str()) != 0) {
        std::fprintf(stderr, "orbi3-server-bench: the server did not start\n");
        return 1;
    }
    // The first line of the state file names a directory, and the env file in it holds the
    // server's port.
    std::ifstream stateFile(state);
    std::string dir;
    std::getline(stateFile, dir);
    std::ifstream envFile(dir + "/env");
    std::string line, port;
    while (std::getline(envFile, line)) {
        // A match at position 0 only, so the name must begin the line; 7 is the length of
        // "PGPORT=".
        if (line.rfind("PGPORT=", 0) == 0) port = line.substr(7);
    }
    // Ends in an open "dbname=", so that a database name can simply be appended.
    const std::string admin = "host=127.0.0.1 port=" + port + " user=postgres dbname=";
    // An error is kept here instead of returned at once, so that the server is still stopped and
    // the folder removed.
    int status = 0;
    try {
        {
            // A database is created over a connection to another one; the block closes that
            // connection before the new database is used.
            PgConnection postgres(admin + "postgres", std::chrono::seconds(30));
            postgres.ExecuteScript("CREATE DATABASE bench");
        }
        const std::string conninfo = admin + "bench";
        PgConnection db(conninfo, std::chrono::seconds(30));
        EnsureServerSchema(db);
        auto started = Steady::now();
        // 1,000 devices of 10 sites, 10,000 records each: 10 million.
        db.ExecuteScript(
            "INSERT INTO sites (name) SELECT 'site ' || s FROM generate_series(1, 10) s;"
            "INSERT INTO devices (site_id, number) SELECT s.id, n FROM sites s, "
            "generate_series(1, 31) n LIMIT 1000;"
            "INSERT INTO device_records SELECT d.id, timestamp '2030-01-01' + i * interval '30 "
            "minutes', i % 256, d.id % 256, 0 FROM devices d, generate_series(0, 9999) i;"
            "ANALYZE;");
        std::printf("filled 10,000,000 records in %.1f s\n", Ms(started) / 1000);

        // Built before the clock starts, so that only the send is timed.
        const std::filesystem::path one = MakeHistory(folder, 0);
        started = Steady::now();
        const ServerSend send = SendHistoryToServer(conninfo, one, {"bench", 1}, {"bench"});
        std::printf("a full ring (1020 records) sent: %.1f ms (target under 100 ms) — %s\n",
                    Ms(started), ServerSendText(send).c_str());

        // The fill runs half-hourly from 1 January 2030 into July, so March lies wholly inside it:
        // 31 x 48 = 1488 records per device.
        started = Steady::now();
        const auto month = LoadServerRecords(conninfo, {"site 1", 5}, {2030, 3, 1}, {2030, 3, 31});
        std::printf("a month of one device read back: %zu records in %.1f ms (target under 1 s)\n",
                    month.value.size(), Ms(started));

        std::vector<std::filesystem::path> histories;
        for (int n = 1; n <= 50; ++n) histories.push_back(MakeHistory(folder, n));
        // Sized before the threads start: each writes only its own element, so neither a lock nor
        // a reallocation comes in.
        std::vector<double> each(50);
        started = Steady::now();
        std::vector<std::thread> threads;
        for (int n = 0; n < 50; ++n) {
            // n is copied because the loop goes on changing it; the rest is taken by reference and
            // outlives the threads, which are joined below.
            threads.emplace_back([&, n] {
                const auto begun = Steady::now();
                // Numbers stay within 1 to 31 and no pair repeats: n = 30 gives "fifty 0", 31; n =
                // 31 gives "fifty 1", 1.
                SendHistoryToServer(conninfo, histories[static_cast<std::size_t>(n)],
                                    {"fifty " + std::to_string(n / 31), n % 31 + 1}, {"bench"});
                each[static_cast<std::size_t>(n)] = Ms(begun);
            });
        }
        // Both the longest send and the total time are valid only once every thread has ended.
        for (std::thread& t : threads) t.join();
        double longest = 0;
        for (const double ms : each) longest = std::max(longest, ms);
        std::printf("50 devices sent at once: all in %.1f ms, the longest send %.1f ms\n",
                    Ms(started), longest);
    } catch (const PgError& error) {
        std::fprintf(stderr, "orbi3-server-bench: %s\n", error.what());
        status = 1;
    }
    // Stopped before the folder goes, because the script is given the state path inside it.
    std::system((script + " stop " + state).c_str());
    std::filesystem::remove_all(folder);
    return status;
}
