// The history beside an archive file: its name, the files it refuses and
// leaves untouched, the merge (all or nothing, never a record twice), the
// queries, the schema as sqlite3 users see it, a device read again and
// again while its archive grows, and the import of old files. Real files
// in a temporary folder; runs on both systems.
#include "archive/history_store.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "archive/history_text.h"
#include "archive/history_update.h"
#include "archive/sqlite_db.h"
#include "history_test_support.h"
#include "platform/utf8_path.h"

namespace {

using namespace history_test;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr std::chrono::milliseconds kShortWait{100};

// These values go into the row that each device read leaves in the reads table, and the tests
// below compare the port, device and line with them.
const HistoryReadInfo kRead{"/dev/ttyUSB0", 3, "9600 бит/с, 8N2"};

// Reads the file back through a fresh read-only store, so a test sees what was stored and not what
// the writer still holds in memory. If the file does not open, the failure is recorded and an
// empty list returned, which avoids using a store that is not there.
std::vector<HistoryRecord> AllOf(const fs::path& history) {
    auto opened = HistoryStore::Open(history, HistoryAccess::Look);
    EXPECT_TRUE(opened) << HistoryFailureText(*opened.failure);
    if (!opened) return {};
    auto records = opened.value->AllRecords();
    EXPECT_TRUE(records);
    return records.value;
}

// ----- The name beside the archive file -----

struct NameCase {
    const char* archive;
    const char* history;
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << c.archive; }

class HistoryName : public ::testing::TestWithParam<NameCase> {};

// The paths go in and out as UTF-8, so the Cyrillic names are compared the same way on both
// systems.
TEST_P(HistoryName, ReplacesDatWithHistorySqlite) {
    EXPECT_EQ(Utf8Of(HistoryPathFor(PathFromUtf8(GetParam().archive))), GetParam().history);
}

// Only one final ".dat" in lower case is replaced: "arch.dat.dat" becomes
// "arch.dat.history.sqlite", while "arch.DAT" and "archive" keep their whole name and get the
// ending added. Dots in a folder name such as "v1.2" play no part.
INSTANTIATE_TEST_SUITE_P(
    Table, HistoryName,
    ::testing::Values(NameCase{"котельная 3.dat", "котельная 3.history.sqlite"},
                      NameCase{"device-03.dat", "device-03.history.sqlite"},
                      NameCase{"/home/инженер/Архив ОРБИ/котельная 3.dat",
                               "/home/инженер/Архив ОРБИ/котельная 3.history.sqlite"},
                      NameCase{"/data/v1.2/arch.dat", "/data/v1.2/arch.history.sqlite"},
                      NameCase{"arch.dat.dat", "arch.dat.history.sqlite"},
                      NameCase{"archive", "archive.history.sqlite"},
                      NameCase{"arch.DAT", "arch.DAT.history.sqlite"}));

// ----- Files it refuses, and leaves as they were -----

bool RunningAsRoot() {
#ifdef _WIN32
    return false;
#else
    return ::geteuid() == 0;
#endif
}

// A history with a few records, made as a read makes it.
void MakeHistory(const fs::path& archive) {
    // The records are dated 1 March, while the refusal test tries to add records of 5 March. They
    // are therefore new to this history, and a refusal cannot pass for a read that merely had
    // nothing to add.
    const HistoryUpdate made =
        AddReadToHistory(archive, RingOf({Record(2026, 3, 1, 10, 0), Record(2026, 3, 1, 10, 30)}),
                         kRead, Moment(2026, 3, 2));
    ASSERT_TRUE(made.updated) << made.problem;
}

// A case is a way to spoil the history's place plus the words the refusal must contain. The
// function gets the archive path as well, because the cases that start from a genuine history make
// it through the archive file.
struct RefusalCase {
    const char* name;
    // Puts the file in place.
    std::function<void(const fs::path& archive, const fs::path& history)> make;
    const char* why;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

// Another program in the middle of its own update: a second connection
// holds the write lock, and keeps it while the case runs.
struct Holder {
    // Empty except while the held-lock case runs. Destroying the connection ends its transaction
    // and frees the lock.
    std::unique_ptr<SqliteDatabase> db;
};
// The case's function has no return value to hand its connection back with, and a local one would
// close when it returned. This static object keeps the lock alive until the test releases it.
Holder& HeldLock() {
    static Holder holder;
    return holder;
}

class HistoryRefusal : public ::testing::TestWithParam<RefusalCase> {};

// The archive is written first, then the case prepares the history's place, and only then are the
// bytes copied for comparison. After the refused update both files must match what was there just
// before the call.
TEST_P(HistoryRefusal, NamesTheFileAndWhyAndLeavesItUntouched) {
    const RefusalCase& c = GetParam();
    // The prefix covers the read-only file and both read-only folder cases: permission bits do not
    // stop root, so the update would succeed.
    if (std::string(c.name).starts_with("ReadOnly") && RunningAsRoot()) {
        GTEST_SKIP() << "root writes read-only files (history.read_only_unprivileged runs it)";
    }
#ifdef _WIN32
    if (std::string(c.name).starts_with("ReadOnlyFolder")) {
        GTEST_SKIP() << "a folder's permissions do not keep Windows from writing in it";
    }
#endif
    Folder folder;
    // The destructor frees the lock however the test ends, a failed assertion included. Locals are
    // destroyed in reverse order, so the connection is closed before the destructor of the folder
    // that holds its file runs.
    struct Release {
        ~Release() { HeldLock().db.reset(); }
    } release;
    const fs::path archive = folder / "котельная 3.dat";
    const ArchiveImage image = RingOf({Record(2026, 3, 5, 9, 0), Record(2026, 3, 5, 9, 30)});
    WriteBytes(archive, FileOf(image));
    const fs::path history = HistoryPathFor(archive);
    c.make(archive, history);
    // A folder standing in the history's place is not a regular file, so that case counts as
    // having no history and no bytes are read from it.
    const bool existed = fs::is_regular_file(history);
    const Bytes before = existed ? ReadBytes(history) : Bytes{};

    // The wait is kept short because the held lock is not released until the test ends, so a
    // longer one would only slow the run.
    const HistoryUpdate update =
        AddReadToHistory(archive, image, kRead, Moment(2026, 3, 6), std::chrono::milliseconds(200));

    EXPECT_FALSE(update.updated);
    EXPECT_EQ(update.added, 0);
    EXPECT_THAT(update.problem, HasSubstr(Utf8Of(history)));
    EXPECT_THAT(update.problem, HasSubstr(c.why));
    EXPECT_THAT(HistoryNotUpdatedText(update), ::testing::StartsWith("история не обновлена: "));
    // This catches a refused update that leaves a new file behind where there was none, which
    // comparing bytes alone would miss.
    EXPECT_EQ(fs::is_regular_file(history), existed);
    if (existed) {
        EXPECT_EQ(ReadBytes(history), before);
    }
    EXPECT_EQ(ReadBytes(archive), FileOf(image));
    // A user has to be told that the folder is the obstacle. The text must end with the folder's
    // path and must not call the history file itself read-only, since its own permissions were not
    // touched.
    if (std::string(c.name).starts_with("ReadOnlyFolder")) {
        EXPECT_THAT(update.problem, ::testing::EndsWith("папка " + Utf8Of(archive.parent_path()) +
                                                        " только для чтения"));
        EXPECT_THAT(update.problem,
                    Not(HasSubstr("файл истории " + Utf8Of(history) + " только для чтения")));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, HistoryRefusal,
    ::testing::Values(
        RefusalCase{
            "NotSqlite",
            [](const fs::path&, const fs::path& history) { WriteBytes(history, Bytes(3000, 'x')); },
            "не является файлом истории: это не база данных SQLite"},
        RefusalCase{"AnArchiveFileInItsPlace",
                    [](const fs::path&, const fs::path& history) {
                        // The size and filling are those of a never-filled archive file, as when
                        // an archive is copied under the history's name.
                        WriteBytes(history, Bytes(kArchiveFileSize, 0xFF));
                    },
                    "это не база данных SQLite"},
        RefusalCase{"AnotherProgramsDatabase",
                    [](const fs::path&, const fs::path& history) {
                        // A table called records and a plausible version number are not enough to
                        // be taken for a history. This database sets no application_id, so it must
                        // be refused and not extended.
                        SqliteDatabase db(history, SqliteOpen::ReadWriteCreate);
                        db.Execute("CREATE TABLE records (time TEXT); PRAGMA user_version = 1;");
                    },
                    "это база данных SQLite другой программы"},
        RefusalCase{"NewerSchema",
                    [](const fs::path& archive, const fs::path& history) {
                        // A genuine history gets a version one above the known 2, so nothing but
                        // the version can cause the refusal. The connection closes when the
                        // function returns, before the test copies the bytes.
                        MakeHistory(archive);
                        SqliteDatabase db(history, SqliteOpen::ReadWrite);
                        db.Execute("PRAGMA user_version = 3");
                    },
                    "создан более новой версией программы (версия 3, эта программа знает "
                    "версию 2)"},
        RefusalCase{"DamagedPages",
                    [](const fs::path& archive, const fs::path& history) {
                        MakeHistory(archive);
                        // The first 4096 bytes stay, with the SQLite file header in them, so the
                        // file still looks like a database and the damage shows only when its
                        // content is read.
                        Bytes bytes = ReadBytes(history);
                        // Every page after the first, where the tables are.
                        std::fill(bytes.begin() + 4096, bytes.end(), 0x5A);
                        WriteBytes(history, bytes);
                    },
                    "поврежден"},
        RefusalCase{"ReadOnly",
                    [](const fs::path& archive, const fs::path& history) {
                        MakeHistory(archive);
                        // Reading stays allowed, so the test can still compare the bytes
                        // afterwards.
                        fs::permissions(
                            history,
                            fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read,
                            fs::perm_options::replace);
                    },
                    "только для чтения"},
        // A folder that may not be written is named as the folder, with or
        // without the history in it.
        RefusalCase{"ReadOnlyFolderWithItsHistory",
                    [](const fs::path& archive, const fs::path&) {
                        MakeHistory(archive);
                        // The folder can be listed and entered, but nothing can be created in it.
                        // That blocks an update even of an existing history, because SQLite needs
                        // to create its journal beside the database.
                        fs::permissions(archive.parent_path(),
                                        fs::perms::owner_read | fs::perms::owner_exec,
                                        fs::perm_options::replace);
                    },
                    "не удается создать или изменить: папка "},
        RefusalCase{"ReadOnlyFolderWithoutAHistory",
                    [](const fs::path& archive, const fs::path&) {
                        fs::permissions(archive.parent_path(),
                                        fs::perms::owner_read | fs::perms::owner_exec,
                                        fs::perm_options::replace);
                    },
                    "не удается создать или изменить: папка "},
        RefusalCase{"HeldByAnotherProgram",
                    [](const fs::path& archive, const fs::path& history) {
                        // The history has to be made before the lock is taken, or making it would
                        // run into the lock too.
                        MakeHistory(archive);
                        HeldLock().db =
                            std::make_unique<SqliteDatabase>(history, SqliteOpen::ReadWrite);
                        // BEGIN EXCLUSIVE takes the lock at once, whereas a plain BEGIN would wait
                        // for the first statement that needs it and hold nothing here.
                        HeldLock().db->Execute("BEGIN EXCLUSIVE");
                    },
                    "занят другой программой"},
        RefusalCase{"NameTakenByAFolder",
                    [](const fs::path&, const fs::path& history) { fs::create_directory(history); },
                    "не удается открыть или создать"}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

// ----- The merge and the queries -----

class HistoryMerge : public ::testing::Test {
  protected:
    // Members are initialized in the order they are declared: the archive path needs the folder,
    // and the history path needs the archive path.
    Folder folder;
    fs::path archive = folder / "device-03.dat";
    fs::path history = HistoryPathFor(archive);
};

// Three reads of one device: three records, the same three again, then those with one more. They
// add 3, 0 and 1, while the count of records seen is 3, 3 and 4.
TEST_F(HistoryMerge, AddsEachRecordOnceAndRecordsEveryRead) {
    // The records lie on both sides of New Year, so reads made in 2026 must still give the first
    // two the year 2025.
    const std::vector<HistoryRecord> first = {Record(2025, 12, 31, 23, 0, 5, 10, 20, 30),
                                              Record(2025, 12, 31, 23, 30, 6, 11, 21, 31),
                                              Record(2026, 1, 1, 0, 0, 7, 12, 22, 32)};
    std::vector<HistoryRecord> grown = first;
    grown.push_back(Record(2026, 1, 1, 0, 30, 8, 13, 23, 33));

    const HistoryUpdate one = AddReadToHistory(archive, RingOf(first), kRead, Moment(2026, 1, 1));
    const HistoryUpdate again = AddReadToHistory(archive, RingOf(first), kRead, Moment(2026, 1, 1));
    const HistoryUpdate more = AddReadToHistory(archive, RingOf(grown), kRead, Moment(2026, 1, 2));

    EXPECT_TRUE(one.updated && again.updated && more.updated) << one.problem << again.problem;
    EXPECT_EQ(one.historyFile, history);
    EXPECT_EQ(one.records, 3);
    EXPECT_EQ(one.added, 3);
    EXPECT_EQ(again.added, 0);
    EXPECT_EQ(more.records, 4);
    EXPECT_EQ(more.added, 1);
    EXPECT_EQ(AllOf(history), grown);

    auto opened = HistoryStore::Open(history, HistoryAccess::Look);
    ASSERT_TRUE(opened);
    const auto reads = opened.value->Reads();
    ASSERT_TRUE(reads);
    // The read that added nothing has its row too: the table logs reads, not changes.
    ASSERT_EQ(reads.value.size(), 3u);
    EXPECT_EQ(reads.value[0].port, "/dev/ttyUSB0");
    EXPECT_EQ(reads.value[0].device, 3);
    EXPECT_EQ(reads.value[0].line, "9600 бит/с, 8N2");
    EXPECT_EQ(reads.value[0].when.year, 2026);
    EXPECT_EQ(reads.value[0].records, 3);
    EXPECT_EQ(reads.value[0].added, 3);
    EXPECT_EQ(reads.value[1].added, 0);
    EXPECT_EQ(reads.value[2].added, 1);
    EXPECT_EQ(reads.value[2].when.day, 2);
}

// A record whose date cannot exist (the ring counts 31.04 valid) goes
// nowhere and moves no other record's year: once it leaves the ring, the
// next read finds every record where it was.
TEST_F(HistoryMerge, ARecordWithADateThatCannotExistIsLeftOutAndCounted) {
    // The impossible 31 April is put between 30 April 23:00 and 1 May 00:00, where its date falls
    // in the ring's order. A wrong step there could shift the years of its neighbours.
    std::vector<HistoryRecord> ring = {Record(2026, 4, 30, 23, 0), Record(2026, 5, 1, 0, 0),
                                       Record(2026, 5, 1, 0, 30)};
    std::vector<HistoryRecord> withImpossible = ring;
    HistoryRecord impossible = Record(2026, 4, 31, 12, 0);
    withImpossible.insert(withImpossible.begin() + 1, impossible);

    const HistoryUpdate first =
        AddReadToHistory(archive, RingOf(withImpossible), kRead, Moment(2026, 5, 1, 1, 0));
    ASSERT_TRUE(first.updated) << first.problem;
    EXPECT_EQ(first.impossible, 1);
    EXPECT_EQ(first.added, 3);
    EXPECT_EQ(HistoryNotUpdatedText(first), "история: записей с невозможной датой не добавлено: 1");
    EXPECT_EQ(AllOf(history), ring);

    // The ring now lacks the impossible record and has one new one. Adding exactly 1 shows that
    // the three older records got the same years as before; a record dated differently would count
    // as new.
    ring.push_back(Record(2026, 5, 1, 1, 0));
    const HistoryUpdate next =
        AddReadToHistory(archive, RingOf(ring), kRead, Moment(2026, 5, 1, 1, 5));
    EXPECT_EQ(next.impossible, 0);
    EXPECT_EQ(next.added, 1);
    EXPECT_EQ(HistoryNotUpdatedText(next), "");
    EXPECT_EQ(AllOf(history), ring);
}

// The first and last records lie one second outside March, at 23:59:59 on 28 February and 00:00:00
// on 1 April. The query must return the three between them, including those at the very first and
// last second of the month.
TEST_F(HistoryMerge, RecordsBetweenTwoDatesIncludeBothWholeDays) {
    const std::vector<HistoryRecord> records = {
        Record(2026, 2, 28, 23, 59, 59), Record(2026, 3, 1, 0, 0, 0), Record(2026, 3, 15, 12, 0),
        Record(2026, 3, 31, 23, 59, 59), Record(2026, 4, 1, 0, 0, 0)};
    ASSERT_TRUE(AddReadToHistory(archive, RingOf(records), kRead, Moment(2026, 4, 1)).updated);

    auto opened = HistoryStore::Open(history, HistoryAccess::Look);
    ASSERT_TRUE(opened);
    const auto march = opened.value->Records({2026, 3, 1}, {2026, 3, 31});
    ASSERT_TRUE(march);
    EXPECT_EQ(march.value, std::vector<HistoryRecord>(records.begin() + 1, records.end() - 1));

    // The span covers the whole history whatever dates were queried before it, so it still counts
    // all five records.
    const auto span = opened.value->Span();
    ASSERT_TRUE(span);
    EXPECT_EQ(span.value.records, 5);
    EXPECT_EQ(span.value.first, records.front());
    EXPECT_EQ(span.value.last, records.back());
}

TEST_F(HistoryMerge, RecordsComeInTimeOrderWhateverTheRingOrder) {
    // The device's clock was set back within the day: the ring runs
    // backwards in time.
    const std::vector<HistoryRecord> ring = {Record(2026, 3, 10, 12, 0), Record(2026, 3, 10, 8, 0),
                                             Record(2026, 3, 10, 8, 30)};
    ASSERT_TRUE(AddReadToHistory(archive, RingOf(ring), kRead, Moment(2026, 3, 10)).updated);

    // The ring order 12:00, 8:00, 8:30 comes back as 8:00, 8:30, 12:00.
    EXPECT_EQ(AllOf(history), (std::vector<HistoryRecord>{ring[1], ring[2], ring[0]}));
}

// Looking must not create the file. SQLite can create a database merely by opening it, so a
// missing history has to be reported as a fault of its own.
TEST_F(HistoryMerge, LookingAtAMissingHistorySaysSoAndMakesNone) {
    auto opened = HistoryStore::Open(history, HistoryAccess::Look);

    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.failure->fault, HistoryFault::Missing);
    EXPECT_THAT(HistoryFailureText(*opened.failure), HasSubstr(Utf8Of(history)));
    EXPECT_FALSE(fs::exists(history));
}

// Plain SQL is used here on purpose: these table names, column names and text formats are what
// other programs' queries rely on, so changing one breaks this test even if the store still reads
// its own file.
TEST_F(HistoryMerge, SqliteUsersSeeRecordsAndReads) {
    // The bytes include both ends of the range, 0 and 255, so a signed or missing value would
    // show.
    const std::vector<HistoryRecord> records = {Record(2026, 3, 1, 7, 5, 9, 0, 255, 16),
                                                Record(2026, 3, 1, 7, 35, 0, 254, 0, 0)};
    ASSERT_TRUE(
        AddReadToHistory(archive, RingOf(records), kRead, Moment(2026, 3, 1, 8, 4)).updated);

    SqliteDatabase db(history, SqliteOpen::ReadOnly);
    SqliteStatement rows(db, "SELECT time, data0, data1, data7 FROM records");
    ASSERT_TRUE(rows.Step());
    EXPECT_EQ(rows.Text(0), "2026-03-01 07:05:09");
    EXPECT_EQ(rows.Int(1), 0);
    EXPECT_EQ(rows.Int(2), 255);
    EXPECT_EQ(rows.Int(3), 16);
    ASSERT_TRUE(rows.Step());
    EXPECT_EQ(rows.Text(0), "2026-03-01 07:35:00");
    EXPECT_FALSE(rows.Step());

    SqliteStatement reads(db, "SELECT time, port, device, line, file, records, added FROM reads");
    ASSERT_TRUE(reads.Step());
    EXPECT_EQ(reads.Text(0), "2026-03-01 08:04:00");
    EXPECT_EQ(reads.Text(1), "/dev/ttyUSB0");
    EXPECT_EQ(reads.Int(2), 3);
    EXPECT_EQ(reads.Text(3), "9600 бит/с, 8N2");
    // A read from a device names a port and leaves the file column NULL, not an empty string.
    EXPECT_TRUE(reads.IsNull(4));
    EXPECT_EQ(reads.Int(5), 2);
    EXPECT_EQ(reads.Int(6), 2);
    EXPECT_EQ(db.QueryInt("PRAGMA user_version"), kHistorySchemaVersion);
}

// ----- A device read again and again while its archive grows -----

// Reads at these records of the timeline: up to about a thousand records
// apart, so that the ring keeps losing its oldest ones, and on the days
// that matter: just after New Year and around 29 February. The computer's
// clock stands 40 minutes after the device's newest record.
TEST(HistoryGrowth, EveryRecordOnceWithItsYearAcrossNewYearAndTheTwentyNinth) {
    Folder folder;
    const fs::path archive = folder / "котельная 3.dat";
    // From 1 November 2027 to the middle of March 2028, every 30 minutes.
    const std::vector<HistoryRecord> timeline = Timeline(Record(2027, 11, 1, 0, 0), 6'600);
    // Gives the first record of the hour, the one on the hour itself; adding 1 gives the half-hour
    // record. For 31 December that is 60 days * 48 + 46 = 2926 for 23:00, and 2927 for 23:30, the
    // last record of the year.
    const auto indexOf = [&](int year, int month, int day, int hour) {
        const auto at = std::find_if(timeline.begin(), timeline.end(), [&](const HistoryRecord& r) {
            return r.year == year && r.month == month && r.day == day && r.hour == hour;
        });
        return static_cast<int>(at - timeline.begin());
    };
    std::vector<int> readAt = {400};
    // A fixed seed gives the same read points on each run, so a failure can be repeated.
    std::uint32_t seed = 7;
    const std::vector<int> mustRead = {indexOf(2027, 12, 31, 23) + 1, indexOf(2028, 2, 28, 23) + 1,
                                       indexOf(2028, 2, 29, 12), indexOf(2028, 3, 1, 0)};
    // The last record stays unread: a read past midnight takes its date.
    const int last = static_cast<int>(timeline.size()) - 2;
    // Each step goes 1 to 1000 records ahead, less than the 1020 a ring holds, so no record is
    // overwritten before it is read. The cap at last ends the loop there.
    for (int at = 400; at < last;) {
        seed = seed * 1103515245u + 12345u;
        int next = std::min(at + 1 + static_cast<int>((seed >> 16) % 1000), last);
        // A step that would jump over one or more required points is cut back to the nearest of
        // them, and the next step starts from there.
        for (int must : mustRead) {
            if (must > at && must < next) next = must;
        }
        readAt.push_back(at = next);
    }

    // One image is carried through the whole loop, so each read works on what the previous one
    // left, as with a real archive file.
    ArchiveImage image = ArchiveImage::NeverFilled();
    for (int newest : readAt) {
        ReadDevice(DeviceArchive(timeline, newest), image);
        WriteBytes(archive, FileOf(image));
        HistoryRecord now = timeline[static_cast<std::size_t>(newest)];
        // Only a newest record at 23:30 passes midnight: 1410 + 40 = 1450 minutes, which is 00:10
        // of the next day. One at 23:00 gives 1420, still 23:40 of the same day.
        const int minute = now.hour * 60 + now.minute + 40;
        LocalDateTime moment = Moment(now.year, now.month, now.day, minute / 60, minute % 60);
        if (minute >= 24 * 60) {
            // Past midnight: the next record's date is the computer's.
            const HistoryRecord& next = timeline[static_cast<std::size_t>(newest) + 1];
            // Taking the date from the next record, which is at 00:00, leaves the ends of months
            // and 29 February to the timeline. It also replaces the moment built above, whose hour
            // would be 24.
            moment = Moment(next.year, next.month, next.day, 0, minute % 60);
        }
        const HistoryUpdate update = AddReadToHistory(archive, image, kRead, moment);
        ASSERT_TRUE(update.updated) << update.problem;
    }

    // The last read stands at index 6598, so exactly the first 6599 records are expected, in
    // order. A lost record, a repeated one or a wrong year breaks the equality.
    const std::vector<HistoryRecord> expected(timeline.begin(),
                                              timeline.begin() + readAt.back() + 1);
    EXPECT_EQ(AllOf(HistoryPathFor(archive)), expected);
}

// ----- Old files brought in -----

TEST(HistoryImport, TakesArchiveFilesAndNamesAndSkipsTheOthers) {
    Folder folder;
    fs::create_directories(folder / "копии ОРБИ");
    const fs::path into = folder / "котельная 3.dat";
    // Two copies of one device that overlap, the older one across New Year,
    // their years from the day each was last changed.
    const std::vector<HistoryRecord> device = Timeline(Record(2027, 12, 25, 0, 0), 1'700);
    const std::vector<HistoryRecord> older(device.begin(), device.begin() + 900);
    const std::vector<HistoryRecord> newer(device.begin() + 800, device.end());
    const fs::path bak = folder / "копии ОРБИ/котельная 3.dat.20280113-101010.bak";
    const fs::path copy = folder / "копии ОРБИ/котельная 3 (копия).dat";
    // The content is written before the date is set, since writing would change the date of last
    // change again, and the years are worked out from that date.
    WriteBytes(bak, FileOf(RingOf(older)));
    SetChangedDate(bak, 2028, 1, 13);
    WriteBytes(copy, FileOf(RingOf(newer)));
    SetChangedDate(copy, 2028, 1, 29);
    const fs::path shortFile = folder / "копии ОРБИ/короткий.dat";
    WriteBytes(shortFile, Bytes(100, 0));
    const fs::path neverRead = folder / "копии ОРБИ/пустой.dat";
    WriteBytes(neverRead, Bytes(kArchiveFileSize, 0xFF));
    const fs::path foreign = folder / "копии ОРБИ/чужой.dat";
    // The size is right and only the content is wrong, so this file gets past the size check and
    // must be refused for what is in it.
    Bytes foreignBytes(kArchiveFileSize, 0x41);
    WriteBytes(foreign, foreignBytes);
    const fs::path missing = folder / "копии ОРБИ/нет такого.dat";
    const fs::path aFolder = folder / "копии ОРБИ";

    // The two good files stand first and last with the five bad ones between them, which shows
    // that a skipped file does not stop the import. The results keep the order of the list, so the
    // indexes below match it.
    const HistoryImport import = ImportArchiveFiles(
        into, {bak, shortFile, neverRead, foreign, missing, aFolder, copy}, Moment(2028, 2, 1));

    ASSERT_TRUE(import.updated) << import.problem;
    ASSERT_EQ(import.files.size(), 7u);
    const auto outcome = [&](std::size_t i) {
        return std::make_pair(import.files[i].skip, ImportedFileText(import.files[i]));
    };
    // Each file's line names the period its records got, years and all.
    EXPECT_EQ(outcome(0),
              std::make_pair(ImportSkip::None, "добавлено записей: 900 из 900, записи с " +
                                                   HistoryTimeKey(older.front()) + " по " +
                                                   HistoryTimeKey(older.back())));
    EXPECT_EQ(import.files[0].oldest, older.front());
    EXPECT_EQ(import.files[0].newest, older.back());
    EXPECT_EQ(ImportWarningText(import.files[0]), "");
    EXPECT_EQ(SkippedFiles(import), 5);
    EXPECT_EQ(outcome(1),
              std::make_pair(ImportSkip::WrongSize,
                             std::string("пропущен: не файл архива (100 байт, а не 8196)")));
    EXPECT_EQ(outcome(2).first, ImportSkip::NeverFilled);
    EXPECT_THAT(outcome(2).second, HasSubstr("еще не заполнялся"));
    EXPECT_EQ(outcome(3).first, ImportSkip::Damaged);
    EXPECT_THAT(outcome(3).second, HasSubstr("не файл архива"));
    EXPECT_EQ(outcome(4).first, ImportSkip::CannotRead);
    EXPECT_EQ(outcome(5).first, ImportSkip::CannotRead);
    EXPECT_EQ(outcome(6).first, ImportSkip::None);
    EXPECT_EQ(import.files[6].records, 900);
    EXPECT_EQ(import.files[0].file, bak);

    // The union, each record once.
    EXPECT_EQ(import.added, 1'700);
    // Of this file's 900 records, 100 came in with the older copy, which leaves 800 new ones and
    // 900 + 800 = 1700 in all.
    EXPECT_EQ(import.files[6].added, 800);
    EXPECT_EQ(AllOf(import.historyFile), device);
    EXPECT_EQ(import.historyFile, HistoryPathFor(into));

    // Again: nothing new.
    const HistoryImport again = ImportArchiveFiles(into, {bak, copy}, Moment(2028, 2, 1));
    EXPECT_TRUE(again.updated);
    EXPECT_EQ(again.added, 0);
}

// A file whose date of last change is later than the day of the import
// cannot have been changed then: its records' years may be wrong, and it
// is named with a warning, though it goes in.
TEST(HistoryImport, AFileChangedAfterTodayIsWarnedAbout) {
    Folder folder;
    const fs::path into = folder / "a.dat";
    const fs::path copy = folder / "b.dat";
    WriteBytes(copy, FileOf(RingOf({Record(2026, 1, 5, 10, 0)})));
    // The file is dated 2 March and imported on 1 March, one day being the smallest difference
    // that must bring the warning.
    SetChangedDate(copy, 2026, 3, 2);

    const HistoryImport import = ImportArchiveFiles(into, {copy}, Moment(2026, 3, 1));

    ASSERT_TRUE(import.updated) << import.problem;
    ASSERT_EQ(import.files.size(), 1u);
    EXPECT_TRUE(import.files[0].changedAfterToday);
    EXPECT_EQ(ImportWarningText(import.files[0]),
              "дата изменения файла 02.03.2026 позже сегодняшней: годы его записей могут быть "
              "неверны");
    // The warning does not hold the record back.
    EXPECT_EQ(import.added, 1);

    // Changed on the day of the import: nothing to warn about.
    SetChangedDate(copy, 2026, 3, 1);
    // The limit is the day itself: a file changed on the day of the import is ordinary. The record
    // is already in the history, so only the warning text is checked here.
    const HistoryImport today = ImportArchiveFiles(into, {copy}, Moment(2026, 3, 1));
    EXPECT_EQ(ImportWarningText(today.files[0]), "");
}

// The file to import is good and only the history's place is taken by something else. The import
// as a whole must fail, report nothing added and leave those 5000 bytes alone instead of replacing
// them with a new history.
TEST(HistoryImport, AHistoryThatCannotBeWrittenImportsNothing) {
    Folder folder;
    const fs::path into = folder / "a.dat";
    WriteBytes(HistoryPathFor(into), Bytes(5000, 'x'));
    const fs::path copy = folder / "b.dat";
    WriteBytes(copy, FileOf(RingOf({Record(2026, 1, 5, 10, 0)})));

    const HistoryImport import = ImportArchiveFiles(into, {copy}, Moment(2026, 2, 1));

    EXPECT_FALSE(import.updated);
    EXPECT_THAT(import.problem, HasSubstr("не база данных SQLite"));
    EXPECT_EQ(import.added, 0);
    EXPECT_EQ(ReadBytes(HistoryPathFor(into)), Bytes(5000, 'x'));
}

}  // namespace
