#pragma once

// What the history tests share: a folder of their own (Cyrillic names work
// on both systems), records with their full dates, rings and device
// archives built from them, and whole-file reads and writes. Plain C++, so
// that the tests that use it run on Windows too.

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "archive/archive_format.h"
#include "archive/archive_merge.h"
#include "archive/history_record.h"
#include "platform/clock.h"

// gtest shows a record as its time and bytes.
void PrintTo(const HistoryRecord& record, std::ostream* out);

namespace history_test {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// A fresh folder under the system's temporary folder, removed with
// everything in it at the end.
class Folder {
  public:
    Folder();
    ~Folder();
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    const fs::path& Path() const { return path_; }
    // A name inside, given as UTF-8.
    fs::path operator/(const std::string& name) const;

  private:
    fs::path path_;
};

Bytes ReadBytes(const fs::path& file);
void WriteBytes(const fs::path& file, const Bytes& bytes);

HistoryRecord Record(int year, int month, int day, int hour, int minute, int second = 0,
                     std::uint8_t data0 = 1, std::uint8_t data1 = 2, std::uint8_t data7 = 3);
ArchiveRecord ArchiveRecordOf(const HistoryRecord& record);
LocalDateTime Moment(int year, int month, int day, int hour = 12, int minute = 0);

// A filled image whose ring holds the records, oldest first, as reads
// append them, with the end markers after the newest.
ArchiveImage RingOf(const std::vector<HistoryRecord>& oldestFirst);

// A device's timeline: a record every 30 minutes (and a few seconds) from
// `first` on, `count` of them, Data0 and Data1 from a fixed seed so that no
// two neighbours look alike.
std::vector<HistoryRecord> Timeline(const HistoryRecord& first, int count);

// The device's archive when its newest record is timeline[newest]: the 1024
// newest records at most, newest first, as its 64 blocks; 0xFF beyond.
std::vector<std::uint8_t> DeviceArchive(const std::vector<HistoryRecord>& timeline, int newest);

// A read of that device into `image` through the real merge, block by
// block until the merge has found the file's newest record again.
void ReadDevice(const std::vector<std::uint8_t>& device, ArchiveImage& image);

// The file bytes of an image.
Bytes FileOf(const ArchiveImage& image);

// Sets a file's modification time to noon of a local date.
void SetChangedDate(const fs::path& file, int year, int month, int day);

}  // namespace history_test
