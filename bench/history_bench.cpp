// orbi3-history-bench: the history beside an archive file at the size of
// five to six years of a device (100,000 records at 48 a day): how long a
// read's merge of a full ring (1020 records) takes, as the front ends run
// it (open, years, one transaction, commit flushed to disk), and how many
// bytes a record takes on disk. Also the time to read the whole history
// and one month back, which the viewer and the report build on.
//
//   orbi3-history-bench [RUNS]   (default 5 merges of each kind)
//
// Targets: every merge under 50 ms; under 60 bytes a record.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "archive/archive_format.h"
#include "archive/history_store.h"
#include "archive/history_update.h"

namespace {

namespace fs = std::filesystem;
using SteadyClock = std::chrono::steady_clock;

constexpr int kHistoryRecords = 100'000;
constexpr int kRingRecords = 1'020;
constexpr int kPerDay = 48;
constexpr double kMergeTargetMs = 50;
constexpr double kSizeTarget = 60;

int DaysIn(int year, int month) {
    constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

// A device's records every 30 minutes from 1 January 2020 on.
std::vector<HistoryRecord> Timeline(int count) {
    std::vector<HistoryRecord> records;
    records.reserve(static_cast<std::size_t>(count));
    int year = 2020, month = 1, day = 1, slot = 0;
    std::uint32_t seed = 1;
    for (int i = 0; i < count; ++i) {
        seed = seed * 1103515245u + 12345u;
        records.push_back(
            {year, static_cast<std::uint8_t>(month), static_cast<std::uint8_t>(day),
             static_cast<std::uint8_t>(slot / 2), static_cast<std::uint8_t>(slot % 2 * 30),
             static_cast<std::uint8_t>(i % 60), static_cast<std::uint8_t>((seed >> 16) % 0xFE),
             static_cast<std::uint8_t>(seed >> 8), static_cast<std::uint8_t>(i)});
        if (++slot == kPerDay) {
            slot = 0;
            if (++day > DaysIn(year, month)) {
                day = 1;
                if (++month > 12) {
                    month = 1;
                    ++year;
                }
            }
        }
    }
    return records;
}

// The archive file after a read whose newest record is records[newest]:
// the ring holds the 1020 records up to it.
ArchiveImage RingUpTo(const std::vector<HistoryRecord>& records, int newest) {
    ArchiveImage image;
    image.NextWriteOffset = 0;
    for (int i = std::max(0, newest - kRingRecords + 1); i <= newest; ++i) {
        const HistoryRecord& r = records[static_cast<std::size_t>(i)];
        image.Append({r.data0, r.data1, r.second, r.minute, r.hour, r.day, r.month, r.data7});
    }
    image.WriteEndMarkers();
    return image;
}

LocalDateTime ReadMoment(const HistoryRecord& newest) {
    LocalDateTime now{0, 59, 23, newest.day, newest.month};
    now.year = newest.year;
    return now;
}

double Ms(SteadyClock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

const HistoryReadInfo kRead{"/dev/ttyUSB0", 1, "9600 бит/с, 8N2"};

}  // namespace

int main(int argc, char** argv) {
    int runs = 5;
    if (argc > 2 || (argc == 2 && (runs = std::atoi(argv[1])) < 1) || runs > 100) {
        std::fprintf(stderr, "usage: orbi3-history-bench [RUNS (1..100)]\n");
        return 2;
    }
    const fs::path folder =
        fs::temp_directory_path() /
        ("orbi3-history-bench-" + std::to_string(SteadyClock::now().time_since_epoch().count()));
    fs::create_directories(folder);
    const fs::path archive = folder / "device-01.dat";
    const std::vector<HistoryRecord> timeline = Timeline(kHistoryRecords + (runs + 1) * kPerDay);

    // The history as reads of a ring that grew by a thousand records each.
    const auto built = SteadyClock::now();
    int newest = kRingRecords - 1;
    for (;; newest = std::min(newest + 1'000, kHistoryRecords - 1)) {
        const HistoryUpdate update = AddReadToHistory(archive, RingUpTo(timeline, newest), kRead,
                                                      ReadMoment(timeline[newest]));
        if (!update.updated) {
            std::fprintf(stderr, "history not built: %s\n", update.problem.c_str());
            return 1;
        }
        if (newest == kHistoryRecords - 1) break;
    }
    const fs::path history = HistoryPathFor(archive);
    std::printf("history of %d records (%d reads of a full ring) built in %.1f s in %s\n",
                kHistoryRecords, (kHistoryRecords - kRingRecords) / 1'000 + 2,
                Ms(SteadyClock::now() - built) / 1000, folder.string().c_str());

    const double bytes = static_cast<double>(fs::file_size(history)) / kHistoryRecords;
    const bool sizeMet = bytes < kSizeTarget;
    std::printf("size: %ju bytes, %.1f bytes a record: %s (target under %.0f)\n",
                static_cast<std::uintmax_t>(fs::file_size(history)), bytes,
                sizeMet ? "ok" : "LARGE", kSizeTarget);

    // A read a day later: 48 new records in a full ring; then the same ring
    // again, nothing new.
    bool mergeMet = true;
    std::printf("%-34s %4s %9s %6s  %s\n", "merge of a full ring (1020)", "run", "ms", "added",
                "verdict");
    for (int run = 1; run <= runs; ++run) {
        newest += kPerDay;
        const ArchiveImage ring = RingUpTo(timeline, newest);
        for (const char* kind : {"a day's growth", "nothing new"}) {
            const auto start = SteadyClock::now();
            const HistoryUpdate update =
                AddReadToHistory(archive, ring, kRead, ReadMoment(timeline[newest]));
            const double ms = Ms(SteadyClock::now() - start);
            const bool met = update.updated && ms < kMergeTargetMs;
            mergeMet = mergeMet && met;
            std::printf("%-34s %4d %9.2f %6d  %s\n", kind, run, ms, update.added,
                        !update.updated ? update.problem.c_str()
                        : met           ? "ok"
                                        : "SLOW");
        }
    }
    std::printf("target: every merge under %.0f ms: %s\n", kMergeTargetMs,
                mergeMet ? "met" : "MISSED");

    auto opened = HistoryStore::Open(history, HistoryAccess::Look);
    if (opened) {
        auto start = SteadyClock::now();
        const auto all = opened.value->AllRecords();
        std::printf("all %zu records read back: %.1f ms\n", all.value.size(),
                    Ms(SteadyClock::now() - start));
        start = SteadyClock::now();
        const auto month = opened.value->Records({2023, 3, 1}, {2023, 3, 31});
        std::printf("one month (%zu records) read back: %.2f ms\n", month.value.size(),
                    Ms(SteadyClock::now() - start));
    }
    opened.value.reset();
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return sizeMet && mergeMet ? 0 : 1;
}
