// The backup that the read and create commands keep before they replace
// records that are not in what they write, and the count of records a read
// reports. Real files in a temporary folder; the read runs the real serial
// port component over a pseudo-terminal against the device simulator. The
// file system fails on request only where a disk cannot be made full.
// Linux only: it needs a pseudo-terminal and the Qt serial component.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <regex>
#include <string>
#include <system_error>
#include <vector>

#include "archive/archive_commands.h"
#include "archive/archive_format.h"
#include "archive/archive_summary.h"
#include "archive/history_dates.h"
#include "archive/history_text.h"
#include "archive/history_update.h"
#include "archive_test_support.h"
#include "exchange/comportclass.h"
#include "exchange/exchange_log.h"
#include "serial/comport.h"
#include "sim/simulator.h"
#include "support/scripted.h"
#include "support/sim_exchange.h"
#include "support/virtual_clock.h"

namespace archive_test {
namespace {

const char* const kStamp = "20260615-104207";

// The system's files with a clock that stands still, so that several
// backups fall into the same second.
class StillClockFiles : public FailingFileSystem {
  public:
    std::string LocalTimeStamp() override { return stamp; }
    std::string stamp = kStamp;
};

// "BASE.YYYYMMDD-HHMMSS.bak" or "BASE.YYYYMMDD-HHMMSS-N.bak".
bool IsBackupOf(const std::string& entry, const std::string& base) {
    static const std::regex kStampAndEnd(R"(\.\d{8}-\d{6}(-\d+)?\.bak)");
    return entry.starts_with(base) && std::regex_match(entry.substr(base.size()), kStampAndEnd);
}

std::vector<std::string> BackupsIn(const TempDir& dir, const std::string& base) {
    std::vector<std::string> found;
    for (const std::string& name : dir.Names()) {
        if (IsBackupOf(name, base)) found.push_back(name);
    }
    return found;
}

ArchiveRecord DeviceRecord(const sim::Archive& archive, int position) {
    return RecordFromBytes(archive.data() + position * kRecordSize);
}

// A filled file as a read of `archive` into a never-filled file leaves it.
Bytes WholeReadOf(const sim::Archive& archive) {
    ArchiveImage image;
    image.NextWriteOffset = 0;
    for (int p = 0; p < kRingSlots; ++p) {
        ArchiveRecord record = ToStoredForm(DeviceRecord(archive, p));
        if (p >= kRingSlots - kEndMarkerCount) record.Data0 = 0xFF;
        image.Ring[static_cast<std::size_t>(kRingSlots - 1 - p)] = record;
    }
    return FileOf(image);
}

// The device's archive with `count` all-0xFF records from `from` on.
sim::Archive WithEmptyRecords(sim::Archive archive, int from, int count) {
    std::fill(archive.begin() + from * kRecordSize, archive.begin() + (from + count) * kRecordSize,
              0xFF);
    return archive;
}

// Remembers the exchange log's lines.
class LogLines : public ExchangeObserver {
  public:
    void OnExchangeEvent(const ExchangeEvent& event) override {
        lines.push_back(formatter.Format(event));
    }
    void OnNote(std::string_view text) override { lines.push_back(formatter.FormatNote(text)); }
    ExchangeLogFormatter formatter;
    std::vector<std::string> lines;
};

class Backups : public ::testing::Test {
  protected:
    Backups() : simulator(sim_exchange::Line()) {}

    void SetUp() override {
        device = &simulator.GetBus().AddDevice(1, archive);
        ASSERT_TRUE(sim_exchange::OpenOnSimulator(exchange, port, simulator));
        exchange.SetObserver(&log);
        file = dir / "arch.dat";
    }

    void TearDown() override {
        exchange.SetObserver(nullptr);
        port.Close();
        simulator.Stop();
    }

    ArchiveResult Read() {
        return ReadArchive({.exchange = exchange, .fileName = file, .files = files});
    }

    // Over an existing file, as after the user's yes.
    ArchiveResult Create() {
        return CreateArchive(
            {.fileName = file, .confirmReplace = [] { return true; }, .files = files, .log = &log});
    }

    bool LogNotes(const std::string& backup) const {
        return std::any_of(log.lines.begin(), log.lines.end(), [&](const std::string& line) {
            return line.ends_with("   прежний файл сохранен как " + backup);
        });
    }

    sim::Archive archive =
        sim::GenerateArchive(11, {.second = 5, .minute = 40, .hour = 9, .day = 3, .month = 2});
    sim::Simulator simulator;
    sim::Device* device = nullptr;
    TComPort port;
    ScriptedMessageBoxes messages;
    VirtualClock clock;
    TComPortClass exchange{port, messages, clock};
    StillClockFiles files;
    LogLines log;
    TempDir dir;
    std::string file;
};

// ------------------------------------------------------------------- read

struct ReadCase {
    const char* name;
    // The file before the read, from the device's archive.
    std::function<Bytes(const sim::Archive& device)> before;
    ArchiveOutcome outcome;
    bool backup;
};

void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

const ReadCase kReadCases[] = {
    // Device 2's records in a file read from device 1.
    {"AnotherDevicesArchive",
     [](const sim::Archive&) { return WholeReadOf(sim::GenerateArchive(2)); },
     ArchiveOutcome::Completed, true},
    // The file's newest record is later than anything the device holds.
    {"DeviceOlderThanTheFile",
     [](const sim::Archive& device) {
         ArchiveImage image = ImageOf(WholeReadOf(device));
         image.Append(ToStoredForm({0x10, 0x20, 1, 2, 3, 4, 5, 0}));
         image.WriteEndMarkers();
         return FileOf(image);
     },
     ArchiveOutcome::Completed, true},
    // No valid time in the newest record: never found again, so every read
    // of such a file replaces it whole, and keeps it first.
    {"NewestRecordWithoutATime",
     [](const sim::Archive& device) {
         ArchiveImage image = ImageOf(WholeReadOf(device));
         image.Append({0x10, 0x20, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0});
         return FileOf(image);
     },
     ArchiveOutcome::Completed, true},
    // An ordinary read: the newest stored record is found in block 1.
    {"IncrementalRead", [](const sim::Archive& device) { return WholeReadOf(device); },
     ArchiveOutcome::Matched, false},
    {"NeverFilledFile", [](const sim::Archive&) { return NeverFilledFile(); },
     ArchiveOutcome::Completed, false},
    // Filled once, but nothing in it that could be lost.
    {"FilledWithInvalidRecordsOnly",
     [](const sim::Archive&) {
         ArchiveImage image;
         image.NextWriteOffset = 80;
         for (ArchiveRecord& r : image.Ring) r = {0x01, 1, 2, 3, 30, 5, 6, 7};
         return FileOf(image);
     },
     ArchiveOutcome::Completed, false},
};

class ReadBackup : public Backups, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(ReadBackup, KeepsTheFileOnlyWhenTheReadReplacesItsRecords) {
    const ReadCase& c = GetParam();
    const Bytes before = c.before(archive);
    WriteFile(file, before);

    const ArchiveResult report = Read();
    EXPECT_EQ(report.outcome, c.outcome);

    const std::vector<std::string> backups = BackupsIn(dir, "arch.dat");
    // The command tells nothing itself: its result says it all.
    EXPECT_TRUE(messages.Shown().empty());
    if (!c.backup) {
        EXPECT_TRUE(backups.empty());
        EXPECT_EQ(report.backupPath, "");
        return;
    }
    ASSERT_EQ(backups, std::vector<std::string>{std::string("arch.dat.") + kStamp + ".bak"});
    EXPECT_EQ(report.backupPath, dir / backups[0]);
    EXPECT_EQ(ReadFile(report.backupPath), before);
    EXPECT_TRUE(LogNotes(report.backupPath));
    // The copy is on disk before the archive is replaced.
    const auto& calls = files.calls;
    const auto synced = std::find(calls.begin(), calls.end(), "fsync " + report.backupPath);
    const auto replaced = std::find_if(calls.begin(), calls.end(), [](const std::string& call) {
        return call.starts_with("rename ");
    });
    EXPECT_LT(synced, replaced);
    EXPECT_NE(replaced, calls.end());
    EXPECT_NE(ReadFile(file), before);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadBackup, ::testing::ValuesIn(kReadCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Backups, AFileThatIsNeverFoundAgainGetsACopyAtEveryRead) {
    ArchiveImage image = ImageOf(WholeReadOf(archive));
    image.Append({0x10, 0x20, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0});
    WriteFile(file, FileOf(image));

    ASSERT_EQ(Read().outcome, ArchiveOutcome::Completed);
    const Bytes afterFirst = ReadFile(file);
    device->SetArchive(sim::GenerateArchive(12));
    ASSERT_EQ(Read().outcome, ArchiveOutcome::Completed);

    // The same second: the second copy takes a name of its own.
    const std::string first = std::string("arch.dat.") + kStamp + ".bak";
    const std::string second = std::string("arch.dat.") + kStamp + "-2.bak";
    EXPECT_EQ(BackupsIn(dir, "arch.dat"), (std::vector<std::string>{second, first}));
    EXPECT_EQ(ReadFile(dir / first), FileOf(image));
    EXPECT_EQ(ReadFile(dir / second), afterFirst);
}

TEST_F(Backups, AReadWhoseCopyCannotBeWrittenLeavesTheFileAsItWas) {
    const Bytes before = WholeReadOf(sim::GenerateArchive(2));
    WriteFile(file, before);
    files.FailWritesAfter(100, ENOSPC,
                          [](const std::string& path) { return path.ends_with(".bak"); });

    const ArchiveResult report = Read();
    EXPECT_EQ(report.outcome, ArchiveOutcome::BackupFailed);

    EXPECT_EQ(ReadFile(file), before);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"arch.dat"});
    EXPECT_EQ(report.backupPath, "");
    EXPECT_EQ(report.appended, 0);
    EXPECT_EQ(report.blocksRead, 64);
    EXPECT_EQ(report.fileError, std::error_code(ENOSPC, std::generic_category()));
    EXPECT_TRUE(messages.Shown().empty());
}

// A read that replaced every record says so in words, in its result and in
// the log, before the note of the copy; the copy's own line stays as it was.
TEST_F(Backups, AReadOfAnotherArchiveSaysThatItReplacedEveryRecord) {
    WriteFile(file, WholeReadOf(sim::GenerateArchive(2)));
    // Read in July 2026: the file's newest record (15.06) comes after the
    // device's oldest, so the device's archive is another one, not the
    // file's continued.
    VirtualClock july;
    july.SetNow({.second = 0, .minute = 0, .hour = 12, .day = 1, .month = 7, .year = 2026});

    const ArchiveResult report =
        ReadArchive({.exchange = exchange, .fileName = file, .files = files, .clock = &july});

    ASSERT_EQ(report.outcome, ArchiveOutcome::Completed);
    ASSERT_TRUE(ReplacedEveryRecord(report));
    const std::string words =
        "В файле был другой архив (другое устройство или более новый файл): все записи "
        "заменены архивом устройства 1";
    EXPECT_EQ(ArchiveOutcomeText(report),
              words + "\n" + AppendedText(SummarizeAppended(report), file));
    const auto said = std::find_if(log.lines.begin(), log.lines.end(), [&](const std::string& l) {
        return l.ends_with("   " + words);
    });
    ASSERT_NE(said, log.lines.end());
    ASSERT_NE(said + 1, log.lines.end());
    EXPECT_TRUE((said + 1)->ends_with("   прежний файл сохранен как " + report.backupPath));

    // Read again: only what is new, and nothing replaced.
    const ArchiveResult again = Read();
    EXPECT_EQ(again.outcome, ArchiveOutcome::Matched);
    EXPECT_FALSE(ReplacedEveryRecord(again));
    EXPECT_EQ(ArchiveOutcomeText(again).find("другой архив"), std::string::npos);
}

// A file of this device not read for longer than the device keeps its
// records: the device's oldest record comes after the file's newest. The
// read says so, with the stretch lost on the device, instead of calling it
// another archive; the copy is kept as for any read that replaces every
// record.
class LongUnread : public Backups {
  protected:
    void SetUp() override {
        Backups::SetUp();
        // Read in June; the device has recorded on since, into August.
        WriteFile(file, WholeReadOf(sim::GenerateArchive(
                            2, {.second = 0, .minute = 0, .hour = 12, .day = 15, .month = 6})));
        device->SetArchive(sim::GenerateArchive(
            11, {.second = 5, .minute = 40, .hour = 9, .day = 20, .month = 8}));
        clock.SetNow({.second = 0, .minute = 0, .hour = 10, .day = 20, .month = 8, .year = 2026});
    }

    ArchiveResult ReadOnItsClock() {
        return ReadArchive(
            {.exchange = exchange, .fileName = file, .files = files, .clock = &clock});
    }

    // Device 1's record at `position`, with the year of the device's August.
    HistoryRecord DeviceRecordWithYear(int position) const {
        const ArchiveRecord r = DeviceRecord(device->GetArchive(), position);
        return {2026, r.Month, r.Day, r.Hour, r.Minute, r.Second, r.Data0, r.Data1, r.Data7};
    }
};

TEST_F(LongUnread, SaysWhichRecordsTheDeviceNoLongerHolds) {
    const ArchiveResult report = ReadOnItsClock();

    ASSERT_EQ(report.outcome, ArchiveOutcome::Completed);
    ASSERT_TRUE(ReplacedEveryRecord(report));
    EXPECT_FALSE(report.backupPath.empty());
    ASSERT_TRUE(report.fileNewest);
    ASSERT_TRUE(report.deviceOldest);
    EXPECT_EQ(HistoryTimeKey(*report.fileNewest), "12:00:00 15.06.2026");
    // The oldest record left in the ring: the four oldest carry the markers.
    const HistoryRecord oldest = DeviceRecordWithYear(kRingSlots - kEndMarkerCount - 1);
    EXPECT_EQ(*report.deviceOldest, oldest);
    const long days = DayNumber(DateOf(oldest)) - DayNumber({2026, 6, 15});
    const std::string words =
        "Файл не читался дольше, чем устройство хранит записи: записи с "
        "12:00:00 15.06.2026 по " +
        HistoryTimeKey(oldest) + " (" + CountOf(static_cast<int>(days), "день", "дня", "дней") +
        ") в устройстве уже не сохранились; все записи заменены архивом "
        "устройства 1";
    EXPECT_EQ(ArchiveOutcomeText(report),
              words + "\n" + AppendedText(SummarizeAppended(report), file));
    EXPECT_TRUE(std::any_of(log.lines.begin(), log.lines.end(),
                            [&](const std::string& l) { return l.ends_with("   " + words); }));
}

// The file's newest record takes the year its history gave it: a file left
// for more than a year is told as such.
TEST_F(LongUnread, TakesTheFilesYearFromItsHistory) {
    const ArchiveImage image = ImageOf(ReadFile(file));
    ASSERT_TRUE(AddReadToHistory(
                    file, image, {"COM3", 1, "9600 бит/с, 8N2"},
                    {.second = 0, .minute = 0, .hour = 13, .day = 15, .month = 6, .year = 2025})
                    .updated);

    const ArchiveResult report = ReadOnItsClock();

    ASSERT_TRUE(report.fileNewest);
    EXPECT_EQ(HistoryTimeKey(*report.fileNewest), "12:00:00 15.06.2025");
    EXPECT_THAT(ArchiveOutcomeText(report),
                ::testing::StartsWith("Файл не читался дольше, чем устройство хранит записи: "
                                      "записи с 12:00:00 15.06.2025 по "));
}

// The history beside the file was last read into from another device: its
// records all going is a slip, not a file left unread, and is told so.
TEST_F(LongUnread, AFileLastReadFromAnotherDeviceIsAnotherArchive) {
    const ArchiveImage image = ImageOf(ReadFile(file));
    ASSERT_TRUE(AddReadToHistory(
                    file, image, {"COM3", 2, "9600 бит/с, 8N2"},
                    {.second = 0, .minute = 0, .hour = 13, .day = 15, .month = 6, .year = 2026})
                    .updated);

    const ArchiveResult report = ReadOnItsClock();

    ASSERT_TRUE(ReplacedEveryRecord(report));
    EXPECT_FALSE(report.fileNewest);
    EXPECT_THAT(ArchiveOutcomeText(report),
                ::testing::StartsWith("В файле был другой архив (другое устройство или более "
                                      "новый файл)"));
}

// ----------------------------------------------------------------- create

struct CreateCase {
    const char* name;
    std::function<Bytes()> before;
    bool backup;
};

void PrintTo(const CreateCase& c, std::ostream* os) { *os << c.name; }

const CreateCase kCreateCases[] = {
    {"FullArchive", [] { return WholeReadOf(sim::GenerateArchive(5)); }, true},
    // Kept whole, with whatever follows the archive's bytes.
    {"FullArchiveWithATail",
     [] {
         Bytes bytes = WholeReadOf(sim::GenerateArchive(5));
         bytes.insert(bytes.end(), {'t', 'a', 'i', 'l'});
         return bytes;
     },
     true},
    {"NeverFilled", [] { return NeverFilledFile(); }, false},
    {"InvalidRecordsOnly",
     [] {
         ArchiveImage image;
         image.NextWriteOffset = 0;
         for (ArchiveRecord& r : image.Ring) r = {0, 0, 0, 0, 0, 0, 0, 0};
         return FileOf(image);
     },
     false},
    {"NoArchiveFile",
     [] {
         return Bytes{'n', 'o', 't', 'e', 's'};
     },
     false},
};

class CreateBackup : public Backups, public ::testing::WithParamInterface<CreateCase> {};

TEST_P(CreateBackup, KeepsAnArchiveThatHoldsRecords) {
    const CreateCase& c = GetParam();
    const Bytes before = c.before();
    WriteFile(file, before);
    const ArchiveResult report = Create();
    EXPECT_EQ(report.outcome, ArchiveOutcome::Created);

    EXPECT_EQ(ReadFile(file), NeverFilledFile());
    EXPECT_EQ(report.fileName, file);
    const std::vector<std::string> backups = BackupsIn(dir, "arch.dat");
    if (!c.backup) {
        EXPECT_TRUE(backups.empty());
        EXPECT_EQ(report.backupPath, "");
        return;
    }
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_EQ(report.backupPath, dir / backups[0]);
    EXPECT_EQ(ReadFile(report.backupPath), before);
    EXPECT_TRUE(LogNotes(report.backupPath));
}

INSTANTIATE_TEST_SUITE_P(Cases, CreateBackup, ::testing::ValuesIn(kCreateCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Backups, ACreateWhoseCopyCannotBeWrittenLeavesTheFileAsItWas) {
    const Bytes before = WholeReadOf(archive);
    WriteFile(file, before);
    files.FailWritesAfter(0, ENOSPC,
                          [](const std::string& path) { return path.ends_with(".bak"); });
    const ArchiveResult report = Create();
    EXPECT_EQ(report.outcome, ArchiveOutcome::BackupFailed);

    EXPECT_EQ(ReadFile(file), before);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"arch.dat"});
    EXPECT_EQ(report.backupPath, "");
    EXPECT_EQ(report.fileError, std::error_code(ENOSPC, std::generic_category()));
}

TEST_F(Backups, ACopyThatCannotBeFlushedIsNotKeptAndTheFileStays) {
    const Bytes before = WholeReadOf(archive);
    WriteFile(file, before);
    files.FailFsync(EIO, [](const std::string& path) { return path.ends_with(".bak"); });
    EXPECT_EQ(Create().outcome, ArchiveOutcome::BackupFailed);
    EXPECT_EQ(ReadFile(file), before);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"arch.dat"});
}

TEST_F(Backups, KeepsTheTenNewestCopiesOfTheFile) {
    // Twelve older copies of this file, one of them from the same second,
    // and files that are not its copies.
    std::vector<std::string> older;
    for (int day = 10; day <= 20; ++day) {
        older.push_back("arch.dat.202606" + std::to_string(day) + "-080000.bak");
    }
    const std::string sameSecond = std::string("arch.dat.") + kStamp + ".bak";
    older.push_back(sameSecond);
    for (const std::string& name : older) WriteFile(dir / name, {1, 2, 3});
    const std::vector<std::string> others = {"other.dat.20200101-000000.bak", "arch.dat.notes.bak",
                                             "arch.dat.2020-01-01.bak",
                                             "arch.dat.20200101-000000-x.bak"};
    for (const std::string& name : others) WriteFile(dir / name, {4});

    const Bytes before = WholeReadOf(archive);
    WriteFile(file, before);
    const ArchiveResult report = Create();
    ASSERT_EQ(report.outcome, ArchiveOutcome::Created);

    // A name of its own beside the copy of the same second, not over it.
    const std::string made = std::string("arch.dat.") + kStamp + "-2.bak";
    EXPECT_EQ(report.backupPath, dir / made);
    EXPECT_EQ(ReadFile(dir / made), before);
    EXPECT_EQ(ReadFile(dir / sameSecond), (Bytes{1, 2, 3}));
    std::vector<std::string> kept = BackupsIn(dir, "arch.dat");
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept,
              (std::vector<std::string>{
                  "arch.dat.20260613-080000.bak", "arch.dat.20260614-080000.bak",
                  "arch.dat.20260615-080000.bak", made, sameSecond, "arch.dat.20260616-080000.bak",
                  "arch.dat.20260617-080000.bak", "arch.dat.20260618-080000.bak",
                  "arch.dat.20260619-080000.bak", "arch.dat.20260620-080000.bak"}));
    for (const std::string& name : others) EXPECT_TRUE(FileExists(dir / name)) << name;
    EXPECT_EQ(report.removedCopies,
              (std::vector<std::string>{dir / "arch.dat.20260612-080000.bak",
                                        dir / "arch.dat.20260611-080000.bak",
                                        dir / "arch.dat.20260610-080000.bak"}));
}

// The eleventh copy of a file gives up the oldest, and the command names
// it, in its result and in the log beside the copy it made; the others stay.
struct EleventhCase {
    const char* name;
    bool read;  // a read that replaces every record, else a create
};

void PrintTo(const EleventhCase& c, std::ostream* os) { *os << c.name; }

class EleventhCopy : public Backups, public ::testing::WithParamInterface<EleventhCase> {};

TEST_P(EleventhCopy, RemovesTheOldestAndSaysWhich) {
    std::vector<std::string> older;
    for (int day = 10; day <= 19; ++day) {
        older.push_back("arch.dat.202606" + std::to_string(day) + "-080000.bak");
        WriteFile(dir / older.back(), {1, 2, 3});
    }
    WriteFile(file, WholeReadOf(GetParam().read ? sim::GenerateArchive(2) : archive));

    const ArchiveResult report = GetParam().read ? Read() : Create();
    ASSERT_TRUE(WroteArchiveFile(report)) << static_cast<int>(report.outcome);

    const std::string oldest = dir / older.front();
    EXPECT_EQ(report.removedCopies, std::vector<std::string>{oldest});
    EXPECT_FALSE(FileExists(oldest));
    for (std::size_t i = 1; i < older.size(); ++i) EXPECT_TRUE(FileExists(dir / older[i]));
    EXPECT_EQ(BackupsIn(dir, "arch.dat").size(), static_cast<std::size_t>(kBackupsKept));
    const auto copyLine =
        std::find_if(log.lines.begin(), log.lines.end(), [&](const std::string& line) {
            return line.ends_with("   прежний файл сохранен как " + report.backupPath);
        });
    ASSERT_NE(copyLine, log.lines.end());
    ASSERT_NE(std::next(copyLine), log.lines.end());
    EXPECT_TRUE(std::next(copyLine)->ends_with("   удалена старая копия " + oldest))
        << *std::next(copyLine);
}

INSTANTIATE_TEST_SUITE_P(Commands, EleventhCopy,
                         ::testing::Values(EleventhCase{"Read", true},
                                           EleventhCase{"Create", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A set of copies not yet full gives up none.
TEST_F(Backups, TheTenthCopyRemovesNone) {
    for (int day = 10; day <= 18; ++day) {
        WriteFile(dir / ("arch.dat.202606" + std::to_string(day) + "-080000.bak"), {1});
    }
    WriteFile(file, WholeReadOf(archive));
    const ArchiveResult report = Create();
    ASSERT_EQ(report.outcome, ArchiveOutcome::Created);
    EXPECT_TRUE(report.removedCopies.empty());
    EXPECT_EQ(BackupsIn(dir, "arch.dat").size(), static_cast<std::size_t>(kBackupsKept));
    EXPECT_FALSE(std::any_of(log.lines.begin(), log.lines.end(), [](const std::string& line) {
        return line.find("удалена старая копия") != std::string::npos;
    }));
}

// ---------------------------------------------------------------- counts

struct CountCase {
    const char* name;
    std::function<Bytes(const sim::Archive& device)> before;
    // Device records 100 to 131 are empty (all 0xFF).
    int appended;
};

void PrintTo(const CountCase& c, std::ostream* os) { *os << c.name; }

const CountCase kCountCases[] = {
    // 1020 taken, the four oldest become end markers, 32 of them empty.
    {"NeverFilledFile", [](const sim::Archive&) { return NeverFilledFile(); }, 988},
    // The file ends at device record 140: 140 new, 32 of them empty.
    {"FilledFile",
     [](const sim::Archive& device) {
         ArchiveImage image;
         image.NextWriteOffset = 800;
         for (int k = 0; k < 500; ++k) {
             image.SlotAt((800 - 8 - 8 * k + kRingBytes) % kRingBytes) =
                 ToStoredForm(DeviceRecord(device, 140 + k));
         }
         return FileOf(image);
     },
     108},
};

class ReadCount : public Backups, public ::testing::WithParamInterface<CountCase> {};

TEST_P(ReadCount, CountsTheValidRecordsTheFileGainedAsTheViewerDoes) {
    const CountCase& c = GetParam();
    archive = WithEmptyRecords(archive, 100, 32);
    device->SetArchive(archive);
    const Bytes before = c.before(archive);
    WriteFile(file, before);

    const ArchiveResult report = Read();
    ASSERT_NE(report.outcome, ArchiveOutcome::BackupFailed);

    const ArchiveSummary was = Summarize(ImageOf(before));
    const ArchiveSummary now = Summarize(ImageOf(ReadFile(file)));
    EXPECT_EQ(report.appended, c.appended);
    EXPECT_EQ(report.appended, now.valid - was.valid);
    EXPECT_EQ(SummarizeAppended(report).records, c.appended);
    // The period still runs from the oldest record taken to the newest.
    char oldest[kTimeKeySize] = {};
    const ArchiveRecord o = DeviceRecord(archive, c.appended == 988 ? 1019 : 139);
    FormatRecordTime(o.Hour, o.Minute, o.Second, o.Day, o.Month, oldest);
    EXPECT_EQ(SummarizeAppended(report).oldestKey, oldest);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadCount, ::testing::ValuesIn(kCountCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace archive_test
