// A history written by the first version of the program: shown as it is,
// brought to the version with devices and reads in place when next written,
// and mended of the records its year rule kept twice; a history damaged
// inside, refused before anything is written. Real files in a temporary
// folder; runs on both systems.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/history_store.h"
#include "archive/history_update.h"
#include "archive/sqlite_db.h"
#include "history_test_support.h"
#include "platform/utf8_path.h"

namespace {

using namespace history_test;
using ::testing::HasSubstr;

const HistoryReadInfo kRead{"/dev/ttyUSB0", 3, "9600 бит/с, 8N2"};

// The first version's schema, as its files have it.
constexpr char kVersion1[] = R"(
CREATE TABLE packed_records (
    packed_time INTEGER NOT NULL,
    data0 INTEGER NOT NULL,
    data1 INTEGER NOT NULL,
    data7 INTEGER NOT NULL,
    PRIMARY KEY (packed_time, data0, data1, data7)
) WITHOUT ROWID;
CREATE VIEW records (time, data0, data1, data7) AS
    SELECT printf('%04d-%02d-%02d %02d:%02d:%02d', packed_time / 5662310400,
                  packed_time / 22118400 % 256, packed_time / 86400 % 256,
                  packed_time % 86400 / 3600, packed_time % 3600 / 60, packed_time % 60),
           data0, data1, data7
    FROM packed_records ORDER BY packed_time, data0, data1, data7;
CREATE TABLE reads (
    id INTEGER PRIMARY KEY,
    time TEXT NOT NULL,
    port TEXT,
    device INTEGER,
    line TEXT,
    file TEXT,
    records INTEGER NOT NULL,
    added INTEGER NOT NULL
);
PRAGMA application_id = 1330790963;
PRAGMA user_version = 1;
)";

std::int64_t Packed(const HistoryRecord& r) {
    return ((std::int64_t{r.year} * 256 + r.month) * 256 + r.day) * 86'400 +
           (r.hour * 60 + r.minute) * 60 + r.second;
}

// A version 1 history holding `records`, with one read of device 3 for
// each list.
void MakeVersion1(const fs::path& history, const std::vector<std::vector<HistoryRecord>>& reads) {
    SqliteDatabase db(history, SqliteOpen::ReadWriteCreate);
    db.Execute(kVersion1);
    for (const std::vector<HistoryRecord>& records : reads) {
        for (const HistoryRecord& r : records) {
            SqliteStatement insert(db,
                                   "INSERT OR IGNORE INTO packed_records VALUES (?1, ?2, ?3, ?4)");
            insert.Bind(1, Packed(r));
            insert.Bind(2, std::int64_t{r.data0});
            insert.Bind(3, std::int64_t{r.data1});
            insert.Bind(4, std::int64_t{r.data7});
            insert.Step();
        }
        SqliteStatement read(db,
                             "INSERT INTO reads (time, port, device, line, records, added) "
                             "VALUES ('2027-01-15 23:05:00', '/dev/ttyUSB0', 3, '9600', ?1, ?1)");
        read.Bind(1, static_cast<std::int64_t>(records.size()));
        read.Step();
    }
}

std::vector<HistoryRecord> AllOf(const fs::path& history) {
    auto opened = HistoryStore::Open(history, HistoryAccess::Look);
    EXPECT_TRUE(opened) << HistoryFailureText(*opened.failure);
    if (!opened) return {};
    return opened.value->AllRecords().value;
}

// 1020 records every 30 minutes up to 23:00 15.01.2027, as the first read
// of the evening stored them.
std::vector<HistoryRecord> FirstRead() {
    std::vector<HistoryRecord> records = Timeline(Record(2026, 12, 25, 0, 0), 1'020);
    return records;
}

// The second read's ring as the old rule dated it: the same records but
// the two oldest, and two new ones, all a year back.
std::vector<HistoryRecord> SpoiledSecondRead(const std::vector<HistoryRecord>& first,
                                             std::vector<HistoryRecord>* correct) {
    std::vector<HistoryRecord> ring(first.begin() + 2, first.end());
    HistoryRecord next = first.back();
    next.minute = static_cast<std::uint8_t>((next.minute + 30) % 60);
    next.hour = static_cast<std::uint8_t>(next.hour + (next.minute < 30 ? 1 : 0));
    next.data0 = 201;
    ring.push_back(next);
    HistoryRecord last = next;
    last.minute = static_cast<std::uint8_t>((last.minute + 30) % 60);
    last.hour = static_cast<std::uint8_t>(last.hour + (last.minute < 30 ? 1 : 0));
    last.data0 = 202;
    ring.push_back(last);
    *correct = first;
    correct->push_back(next);
    correct->push_back(last);
    for (HistoryRecord& r : ring) --r.year;
    return ring;
}

class OldHistory : public ::testing::Test {
  protected:
    Folder folder;
    fs::path archive = folder / "котельная 3.dat";
    fs::path history = HistoryPathFor(archive);
};

TEST_F(OldHistory, IsShownAsItIsAndBroughtToVersion2WhenNextWritten) {
    const std::vector<HistoryRecord> first = {Record(2026, 3, 1, 10, 0),
                                              Record(2026, 3, 1, 10, 30)};
    MakeVersion1(history, {first});
    const Bytes before = ReadBytes(history);

    EXPECT_EQ(AllOf(history), first);
    EXPECT_EQ(ReadBytes(history), before);

    const std::vector<HistoryRecord> grown = {first[0], first[1], Record(2026, 3, 1, 11, 0)};
    const HistoryUpdate update =
        AddReadToHistory(archive, RingOf(grown), kRead, Moment(2026, 3, 1));
    ASSERT_TRUE(update.updated) << update.problem;
    EXPECT_EQ(update.added, 1);
    EXPECT_EQ(AllOf(history), grown);

    SqliteDatabase db(history, SqliteOpen::ReadOnly);
    EXPECT_EQ(db.QueryInt("PRAGMA user_version"), 2);
    // The old records take the device of the file's only device's reads;
    // the new one names its read.
    SqliteStatement rows(db, "SELECT time, device, read_id FROM records");
    ASSERT_TRUE(rows.Step());
    EXPECT_EQ(rows.Int(1), 3);
    EXPECT_TRUE(rows.IsNull(2));
    ASSERT_TRUE(rows.Step());
    ASSERT_TRUE(rows.Step());
    EXPECT_EQ(rows.Text(0), "2026-03-01 11:00:00");
    EXPECT_EQ(rows.Int(1), 3);
    EXPECT_EQ(rows.Int(2), 2);
}

TEST_F(OldHistory, RecordsKeptTwiceInTwoYearsAreMendedOnceAndCheckedWithoutChange) {
    const std::vector<HistoryRecord> first = FirstRead();
    std::vector<HistoryRecord> correct;
    const std::vector<HistoryRecord> spoiled = SpoiledSecondRead(first, &correct);
    MakeVersion1(history, {first, spoiled});
    const Bytes before = ReadBytes(history);

    {
        auto opened = HistoryStore::Open(history, HistoryAccess::Look);
        ASSERT_TRUE(opened);
        const auto check = opened.value->Check(Moment(2027, 1, 16, 0, 10));
        ASSERT_TRUE(check);
        EXPECT_FALSE(check.value.damaged);
        EXPECT_EQ(check.value.schemaVersion, 1);
        EXPECT_EQ(check.value.mend.removed.size(), 1'018u);
        EXPECT_EQ(check.value.mend.moved.size(), 2u);
        EXPECT_FALSE(check.value.Sound());
    }
    EXPECT_EQ(ReadBytes(history), before);

    // The next read: the device still holds the second ring.
    ArchiveImage ring = RingOf(correct);
    const HistoryUpdate update = AddReadToHistory(archive, ring, kRead, Moment(2027, 1, 16, 0, 10));
    ASSERT_TRUE(update.updated) << update.problem;
    EXPECT_EQ(update.mended.removed, 1'018);
    EXPECT_EQ(update.mended.moved, 2);
    EXPECT_EQ(update.added, 0);
    EXPECT_EQ(HistoryNotUpdatedText(update),
              "история: записей, сохраненных дважды в разные годы, удалено: 1018, перенесено в "
              "год соседних записей: 2");
    EXPECT_EQ(AllOf(history), correct);

    const HistoryUpdate again = AddReadToHistory(archive, ring, kRead, Moment(2027, 1, 16, 0, 40));
    EXPECT_EQ(again.mended.removed, 0);
    EXPECT_EQ(again.mended.moved, 0);
    EXPECT_EQ(HistoryNotUpdatedText(again), "");
    EXPECT_EQ(AllOf(history), correct);
}

// A few bytes changed in a page of records: SQLite opens the file and
// reads what it can, but its check finds the damage, and nothing is added.
TEST_F(OldHistory, DamagedInsideIsRefusedForAddingAndNothingIsWritten) {
    const std::vector<HistoryRecord> records = Timeline(Record(2026, 1, 1, 0, 0), 1'020);
    ASSERT_TRUE(AddReadToHistory(archive, RingOf(records), kRead, Moment(2026, 1, 22)).updated);
    Bytes bytes = ReadBytes(history);
    ASSERT_GT(bytes.size(), 4u * 4096);
    // The cell pointers of a page of records, past its header.
    const std::size_t page = 3 * 4096;
    const std::size_t header = bytes[page] == 0x0A || bytes[page] == 0x0D ? 8 : 12;
    for (std::size_t i = 0; i < 6; ++i) bytes[page + header + i] ^= 0x5A;
    WriteBytes(history, bytes);

    const HistoryUpdate update =
        AddReadToHistory(archive, RingOf(records), kRead, Moment(2026, 1, 22));

    EXPECT_FALSE(update.updated);
    EXPECT_THAT(update.problem, HasSubstr(Utf8Of(history)));
    EXPECT_THAT(update.problem, HasSubstr("поврежден"));
    EXPECT_EQ(ReadBytes(history), bytes);

    auto opened = HistoryStore::Open(history, HistoryAccess::Look);
    ASSERT_TRUE(opened);
    const auto check = opened.value->Check(Moment(2026, 1, 22));
    ASSERT_TRUE(check);
    EXPECT_TRUE(check.value.damaged);
    EXPECT_FALSE(check.value.Sound());
    EXPECT_EQ(ReadBytes(history), bytes);
}

}  // namespace
