/*
 * Builds and reads a device's archive and computes the CRC that closes a frame. GenerateArchive
 * makes a repeatable archive from a seed by walking back in time from the newest record, while
 * ArchiveFromFile loads a saved ring and ArchiveFromFileBytes unrolls it. Both ways give
 * newest-first order, so RecordAt and BlockAt need no more than an offset. Times are counted in
 * seconds of a 365-day year, and the two conversion helpers must stay inverses of each other. Bad
 * arguments and damaged files end in exceptions.
 */
#include "sim/archive.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <stdexcept>

#include "platform/utf8_path.h"

namespace sim {

std::uint16_t Crc16(std::span<const std::uint8_t> bytes) {
    std::uint16_t crc = 0xFFFF;
    for (const std::uint8_t byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) {
            const bool carry = (crc & 1) != 0;
            crc >>= 1;
            if (carry) crc ^= 0xA001;
        }
    }
    return crc;
}

bool CrcValid(std::span<const std::uint8_t> frame) {
    // Fewer than three bytes cannot hold a CRC and something it covers; the test also keeps size()
    // - 2 from wrapping round.
    if (frame.size() < 3) return false;
    const std::uint16_t crc = Crc16(frame.first(frame.size() - 2));
    return frame[frame.size() - 2] == (crc & 0xFF) && frame[frame.size() - 1] == (crc >> 8);
}

void AppendCrc(std::vector<std::uint8_t>& frame) {
    // Covers the whole frame as it stands, so a caller that alters a finished frame has to cut off
    // the old CRC first.
    const std::uint16_t crc = Crc16(frame);
    frame.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    frame.push_back(static_cast<std::uint8_t>(crc >> 8));
}

Archive EmptyArchive() {
    Archive archive;
    // GenerateArchive relies on this fill for the records it does not write.
    archive.fill(0xFF);
    return archive;
}

namespace {

// The generator's calendar has no leap years: the device keeps no year.
constexpr int kDaysInMonth[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
constexpr int kSecondsPerDay = 86'400;
constexpr int kDaysPerYear = 365;

// For 15.06 12:00:00 the full months give 151 days, then 14 more: 165 * 86,400 + 43,200 =
// 14,299,200.
int SecondOfYear(const RecordTime& t) {
    int day = t.day - 1;
    for (int m = 0; m < t.month - 1; ++m) day += kDaysInMonth[m];
    return day * kSecondsPerDay + (t.hour * 60 + t.minute) * 60 + t.second;
}

// s must be below 31,536,000, or the month loop reads past the table. Second 2,678,400 is day 31
// counted from 0; January takes all 31, which leaves 1 February, 00:00:00.
RecordTime FromSecondOfYear(int s) {
    RecordTime t;
    int day = s / kSecondsPerDay;
    const int inDay = s % kSecondsPerDay;
    t.hour = inDay / 3600;
    t.minute = inDay / 60 % 60;
    t.second = inDay % 60;
    t.month = 1;
    while (day >= kDaysInMonth[t.month - 1]) {
        day -= kDaysInMonth[t.month - 1];
        ++t.month;
    }
    t.day = day + 1;
    return t;
}

}  // namespace

Archive GenerateArchive(std::uint32_t seed, RecordTime newest, int records) {
    if (records < 0 || records > kRecordCount) {
        throw std::invalid_argument("record count outside 0..1024");
    }
    // The month is tested first because it indexes the day table. 29.02 is refused, as February
    // has 28 days there.
    if (newest.month < 1 || newest.month > 12 || newest.day < 1 ||
        newest.day > kDaysInMonth[newest.month - 1] || newest.hour < 0 || newest.hour > 23 ||
        newest.minute < 0 || newest.minute > 59 || newest.second < 0 || newest.second > 59) {
        throw std::invalid_argument("newest record time is not a valid date and time");
    }
    // mt19937 is fully specified, so its raw output is the same everywhere
    // (the standard distributions are not).
    std::mt19937 random(seed);
    Archive archive = EmptyArchive();
    std::set<int> timesOfDay;
    int when = SecondOfYear(newest);
    for (int p = 0; p < records; ++p) {
        // Goes back 60 to 1859 seconds. The order of the random draws, here and for bytes 0, 1 and
        // 7, decides what a seed gives.
        if (p > 0) when -= 60 + static_cast<int>(random() % (30 * 60));
        // Keep the time of day unique, so that no record can be taken for
        // another one by its time of day.
        when = ((when % (kDaysPerYear * kSecondsPerDay)) + kDaysPerYear * kSecondsPerDay) %
               (kDaysPerYear * kSecondsPerDay);
        // At most 1023 of a day's 86,400 seconds are taken, so the search ends. From second 0 it
        // steps to the last second of the year.
        while (timesOfDay.count(when % kSecondsPerDay) != 0) {
            when = when == 0 ? kDaysPerYear * kSecondsPerDay - 1 : when - 1;
        }
        timesOfDay.insert(when % kSecondsPerDay);

        const RecordTime t = FromSecondOfYear(when);
        std::uint8_t* record = archive.data() + p * kRecordSize;
        record[0] = static_cast<std::uint8_t>(random() % 0xFF);  // never 0xFF: that marks no record
        record[1] = static_cast<std::uint8_t>(random() & 0xFF);
        record[2] = static_cast<std::uint8_t>(t.second);
        record[3] = static_cast<std::uint8_t>(t.minute);
        record[4] = static_cast<std::uint8_t>(t.hour);
        record[5] = static_cast<std::uint8_t>(t.day);
        record[6] = static_cast<std::uint8_t>(t.month);
        record[7] = static_cast<std::uint8_t>(random() & 0xFF);
    }
    return archive;
}

Archive ArchiveFromFileBytes(std::span<const std::uint8_t> file) {
    if (file.size() != static_cast<std::size_t>(kArchiveFileSize)) {
        throw std::runtime_error("an archive file has " + std::to_string(kArchiveFileSize) +
                                 " bytes, this one " + std::to_string(file.size()));
    }
    // Put together byte by byte, so the host's byte order does not matter; four bytes of 0xFF
    // become -1.
    const std::uint32_t raw = static_cast<std::uint32_t>(file[kArchiveSize]) |
                              static_cast<std::uint32_t>(file[kArchiveSize + 1]) << 8 |
                              static_cast<std::uint32_t>(file[kArchiveSize + 2]) << 16 |
                              static_cast<std::uint32_t>(file[kArchiveSize + 3]) << 24;
    const auto offset = static_cast<std::int32_t>(raw);
    // Has to come before the range check, which would refuse -1 as damage.
    if (offset == -1) return EmptyArchive();
    if (offset < 0 || offset >= kArchiveSize || offset % kRecordSize != 0) {
        throw std::runtime_error("damaged archive file: next write offset " +
                                 std::to_string(offset));
    }
    Archive archive;
    const int newest = offset == 0 ? kArchiveSize - kRecordSize : offset - kRecordSize;
    for (int p = 0; p < kRecordCount; ++p) {
        // With offset 16 the newest record is at 8 and the next at 0; p = 2 gives -8, which the
        // added kArchiveSize turns into 8184.
        const int slot = ((newest - p * kRecordSize) % kArchiveSize + kArchiveSize) % kArchiveSize;
        std::memcpy(archive.data() + p * kRecordSize, file.data() + slot, kRecordSize);
    }
    return archive;
}

Archive ArchiveFromFile(const std::string& path) {
    std::ifstream in(PathFromUtf8(path), std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + path);
    // One byte more than a valid file, to tell a longer file from a good one.
    std::vector<std::uint8_t> bytes(kArchiveFileSize + 1);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A file of the right size ends before the extra byte, which sets failbit; so only bad() is an
    // error here, and the count read goes to the size check.
    if (in.bad()) throw std::runtime_error("cannot read " + path);
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return ArchiveFromFileBytes(bytes);
}

std::span<const std::uint8_t, kRecordSize> RecordAt(const Archive& archive, int position) {
    if (position < 0 || position >= kRecordCount) {
        throw std::out_of_range("record position outside 0..1023");
    }
    // A view, not a copy: the archive must outlive it. The same holds for BlockAt.
    return std::span<const std::uint8_t, kRecordSize>(archive.data() + position * kRecordSize,
                                                      kRecordSize);
}

std::span<const std::uint8_t, kBlockSize> BlockAt(const Archive& archive, int block) {
    if (block < 1 || block > kBlockCount) throw std::out_of_range("block outside 1..64");
    return std::span<const std::uint8_t, kBlockSize>(archive.data() + (block - 1) * kBlockSize,
                                                     kBlockSize);
}

}  // namespace sim
