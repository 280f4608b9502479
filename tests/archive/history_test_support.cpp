/*
 * Builds the inputs of the history tests and asserts nothing itself. Record and Timeline make
 * records with full dates; these go into a ring image, or into a device's archive that ReadDevice
 * passes through the merge block by block, and FileOf turns the image into plain bytes.
 * ArchiveRecordOf drops the year on the way, so a test can see the years worked out again.
 * Generated records depend on the arguments alone and repeat exactly from run to run.
 */
#include "history_test_support.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <span>
#include <stdexcept>

#include "archive/history_text.h"
#include "platform/utf8_path.h"

void PrintTo(const HistoryRecord& r, std::ostream* out) {
    char bytes[32];
    std::snprintf(bytes, sizeof bytes, " %02X %02X %02X", r.data0, r.data1, r.data7);
    *out << HistoryTimeKey(r) << bytes;
}

namespace history_test {

Folder::Folder() {
    // create_directories is content with a folder that exists already, so it is this clock count
    // that keeps one Folder's files apart from another's.
    const auto tag = std::chrono::steady_clock::now().time_since_epoch().count();
    path_ = fs::temp_directory_path() / ("orbi3-history-test-" + std::to_string(tag));
    fs::create_directories(path_);
}

Folder::~Folder() {
    std::error_code ignored;
    // Files and folders a test made read-only must be writable again to be
    // removed, the folder itself first.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    for (const auto& entry : fs::recursive_directory_iterator(path_, ignored)) {
        // A folder comes up before the iterator steps into it, so its access is back in time for
        // its contents to be listed.
        fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    fs::remove_all(path_, ignored);
}

fs::path Folder::operator/(const std::string& name) const { return path_ / PathFromUtf8(name); }

// A file that cannot be opened reads as empty, without an error.
Bytes ReadBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const fs::path& file, const Bytes& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + file.string());
}

HistoryRecord Record(int year, int month, int day, int hour, int minute, int second,
                     std::uint8_t data0, std::uint8_t data1, std::uint8_t data7) {
    return {year,
            static_cast<std::uint8_t>(month),
            static_cast<std::uint8_t>(day),
            static_cast<std::uint8_t>(hour),
            static_cast<std::uint8_t>(minute),
            static_cast<std::uint8_t>(second),
            data0,
            data1,
            data7};
}

// The braces fill the fields by position, in ArchiveRecord's order: seconds before minutes and day
// before month, with the year left out.
ArchiveRecord ArchiveRecordOf(const HistoryRecord& r) {
    return {r.data0, r.data1, r.second, r.minute, r.hour, r.day, r.month, r.data7};
}

LocalDateTime Moment(int year, int month, int day, int hour, int minute) {
    LocalDateTime moment{0, minute, hour, day, month};
    moment.year = year;
    return moment;
}

ArchiveImage RingOf(const std::vector<HistoryRecord>& oldestFirst) {
    ArchiveImage image;
    image.NextWriteOffset = 0;
    for (const HistoryRecord& record : oldestFirst) image.Append(ArchiveRecordOf(record));
    image.WriteEndMarkers();
    return image;
}

namespace {

// The month must be 1 to 12, since it indexes the table. February has 29 days in 2028 and 2000,
// but 28 in 2100.
int DaysIn(int year, int month) {
    constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

}  // namespace

std::vector<HistoryRecord> Timeline(const HistoryRecord& first, int count) {
    std::vector<HistoryRecord> records;
    records.reserve(static_cast<std::size_t>(count));
    int year = first.year, month = first.month, day = first.day;
    int minuteOfDay = first.hour * 60 + first.minute;
    std::uint32_t seed = 12345;
    for (int i = 0; i < count; ++i) {
        seed = seed * 1103515245u + 12345u;
        const auto data0 = static_cast<std::uint8_t>((seed >> 16) % 0xFE);  // never 0xFF
        const auto data1 = static_cast<std::uint8_t>(seed >> 8);
        records.push_back(Record(year, month, day, minuteOfDay / 60, minuteOfDay % 60, i % 60,
                                 data0, data1, static_cast<std::uint8_t>(i)));
        minuteOfDay += 30;
        // A step adds 30 minutes, so one carry is enough: 31.12.2026 23:30 is minute 1410, becomes
        // 1440, then 0, and day 32 and month 13 roll over to 01.01.2027.
        if (minuteOfDay >= 24 * 60) {
            minuteOfDay -= 24 * 60;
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

std::vector<std::uint8_t> DeviceArchive(const std::vector<HistoryRecord>& timeline, int newest) {
    std::vector<std::uint8_t> device(static_cast<std::size_t>(kRingBytes), 0xFF);
    // Slot p holds the record p steps older than the newest: with newest = 2, slots 0, 1 and 2
    // take timeline[2], [1] and [0], and the rest stay 0xFF. `newest` must be below
    // timeline.size().
    for (int p = 0; p < kRingSlots && newest - p >= 0; ++p) {
        RecordToBytes(ArchiveRecordOf(timeline[static_cast<std::size_t>(newest - p)]),
                      device.data() + p * kRecordSize);
    }
    return device;
}

void ReadDevice(const std::vector<std::uint8_t>& device, ArchiveImage& image) {
    ArchiveMerge merge(image);
    for (int block = 1; block <= kBlockCount; ++block) {
        const std::span<const std::uint8_t, kBlockBytes> bytes(
            device.data() + (block - 1) * kBlockBytes, kBlockBytes);
        if (merge.TakeBlock(block, bytes)) break;
    }
    merge.AppendStaged();
}

Bytes FileOf(const ArchiveImage& image) {
    const auto bytes = image.Bytes();
    return Bytes(bytes.begin(), bytes.end());
}

void SetChangedDate(const fs::path& file, int year, int month, int day) {
    std::tm local{};
    // tm counts years from 1900 and months from 0, so June 2026 is 126 and 5. With tm_isdst at -1,
    // mktime works out whether summer time applies.
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = 12;
    local.tm_isdst = -1;
    const auto system = std::chrono::system_clock::from_time_t(std::mktime(&local));
    fs::last_write_time(file, std::chrono::file_clock::from_sys(system));
}

}  // namespace history_test
