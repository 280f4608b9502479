// The record's column table: each column's names, where it is shown, and
// its cells for a few slots of every kind (records valid and not, a record
// without a time, an end marker, a slot never written) in the dump's
// notation and the spreadsheet's; then the files written from it.

#include "archive/record_columns.h"

#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "archive/archive_format.h"
#include "archive/archive_walk.h"

namespace {

// Takes the time in the order it is read aloud and puts it in the record's own field order, so
// At(5, 7, 9, 3, 12, ...) is 05:07:09 on day 3 of month 12. Nothing is checked, which lets the
// samples carry an hour of 24 or a day of 200.
ArchiveRecord At(std::uint8_t hour, std::uint8_t minute, std::uint8_t second, std::uint8_t day,
                 std::uint8_t month, std::uint8_t data0, std::uint8_t data1, std::uint8_t data7) {
    // The initializer is positional, and second, minute and hour run opposite to the parameters. A
    // swap here would still compile, since all eight values have the same type.
    return {data0, data1, second, minute, hour, day, month, data7};
}

// The slots the cases look at, by their position in the walk.
enum Sample { kValid, kInvalid, kZeros, kNoTime, kBigDay, kEmpty, kMarker, kSamples };
// Indexed by Sample, so both lists must keep the same order; positions count from 1. kSamples, the
// last enumerator, is the length of this array and of the per-sample arrays in the cases.
constexpr std::array<int, kSamples> kPositions = {1, 2, 3, 4, 5, 6, 1024};

// Newest record in slot 10, older ones down to slot 6, slot 5 never
// written, and the end markers from slot 11 on: the walk meets slot 11
// last, at position 1024.
ArchiveImage SampleImage() {
    // Starting from a never-filled ring leaves slot 5 untouched, which makes it the empty sample
    // at position 6.
    ArchiveImage image = ArchiveImage::NeverFilled();
    image.Ring[10] = At(5, 7, 9, 3, 12, 0x11, 0xAB, 0x77);
    // The hour of 24 makes this record invalid, and ToStoredForm replaces its Data0: 0x42 goes in,
    // and the table expects FF.
    image.Ring[9] = ToStoredForm(At(24, 0, 0, 1, 1, 0x42, 0x01, 0x00));
    // With every time field zero, the table expects Data0 as 00, neither the 0x42 given here nor
    // the FF of the record with hour 24. Both are shown as invalid all the same.
    image.Ring[8] = ToStoredForm(At(0, 0, 0, 0, 0, 0x42, 0x00, 0x05));
    // Only Data1 and Data7 tell this record from a never-written slot, whose bytes are all 255.
    // That is enough for its state to be invalid instead of empty, while its time cell is empty
    // like that slot's.
    image.Ring[7] = At(255, 255, 255, 255, 255, 0xFF, 0x01, 0x00);
    // Day 200 and month 13 are no calendar date, yet the record counts as valid. The day comes out
    // as K0 in the time cell, which keeps that cell at its usual width.
    image.Ring[6] = At(10, 0, 0, 200, 13, 0x00, 0xFF, 0x80);
    // A marker keeps its other bytes: the time 01:02:03 04.05 is still printed for it, although
    // its state is marker.
    image.Ring[11] = At(1, 2, 3, 4, 5, 0xFF, 0x22, 0x07);
    // A byte offset to the slot after the newest record: 11 slots of 8 bytes are 88. The walk
    // starts one slot below, reaches slot 0 at position 11, goes on with slot 1023 at position 12
    // and ends at slot 11.
    image.NextWriteOffset = 11 * kRecordSize;
    return image;
}

// The walk is made once, on the first call, and the static keeps it for the whole run, so the
// references handed out here and by RowOf stay valid in every test.
const std::vector<WalkRow>& SampleRows() {
    static const std::vector<WalkRow> rows = WalkArchive(SampleImage());
    return rows;
}

const WalkRow& RowOf(Sample sample) {
    // Position 1 is element 0, so the marker at 1024 is element 1023. If the walk came out
    // shorter, at() would throw instead of reading past the end.
    return SampleRows().at(static_cast<std::size_t>(kPositions[sample] - 1));
}

// ------------------------------------------------------------------ cells

using Cells = std::array<const char*, kSamples>;

// What one column must give: the key picks the column and the rest is compared with it. The arrays
// are indexed by Sample, so a new sample needs an entry in each of them. One left out compiles, as
// a null pointer or a zero.
struct ColumnCase {
    RecordColumnKey key;
    const char* csvName;
    const char* header;
    const char* dumpHeader;
    bool inViewer;
    // The samples' cells: hex bytes and state names, as the dump writes
    // them; decimal bytes and Russian states, as the spreadsheet does.
    Cells dump;
    Cells spreadsheet;
    // The numbers the rows are ordered by, apart from the printed text. For the time column it is
    // 1025 minus the position: 1024 for the newest slot, 1 for the marker, and a number even where
    // the time cell is empty.
    std::array<int, kSamples> sortKeys;
};

// GoogleTest uses this to show the parameter in its messages; without it the case would be printed
// as raw bytes.
void PrintTo(const ColumnCase& c, std::ostream* os) { *os << c.csvName; }

class Column : public ::testing::TestWithParam<ColumnCase> {};

TEST_P(Column, IsNamedAndWritesItsCells) {
    const ColumnCase& c = GetParam();
    // A column that is not in the set gives -1, so the assertion below has to end the test before
    // ColumnAt is handed that index.
    const int index = ColumnIndex(ColumnSet::Full, c.key);
    ASSERT_GE(index, 0);
    const RecordColumn& column = ColumnAt(ColumnSet::Full, index);
    EXPECT_EQ(column.key, c.key);
    // The names are C strings: EXPECT_EQ would compare their addresses, not their characters.
    EXPECT_STREQ(column.csvName, c.csvName);
    EXPECT_STREQ(column.header, c.header);
    EXPECT_STREQ(column.dump.header, c.dumpHeader);
    // Checked both ways: a column marked false, such as Second, must be absent from the viewer's
    // set.
    EXPECT_EQ(ColumnIndex(ColumnSet::Viewer, c.key) >= 0, c.inViewer);

    const Notation spreadsheet = kSpreadsheetCsv.notation;
    // Both notations and the sort key are taken from the same row. The hour of the invalid sample
    // is 18 in the dump and 24 in the spreadsheet, and its sort key is 24 in either case.
    for (int sample = 0; sample < kSamples; ++sample) {
        SCOPED_TRACE("position " + std::to_string(kPositions[sample]));
        const WalkRow& row = RowOf(static_cast<Sample>(sample));
        EXPECT_EQ(CellText(column, row, kCsvNotation), c.dump[sample]);
        EXPECT_EQ(CellText(column, row, spreadsheet), c.spreadsheet[sample]);
        EXPECT_EQ(SortKey(column, row), c.sortKeys[sample]);
    }
}

// Samples: valid, invalid (hour 24), all zeros, no time (all 255), day
// 200, never written, end marker.
INSTANTIATE_TEST_SUITE_P(
    Table, Column,
    ::testing::Values(
        ColumnCase{RecordColumnKey::Position,
                   "position",
                   "№",
                   "№",
                   true,
                   {"1", "2", "3", "4", "5", "6", "1024"},
                   {"1", "2", "3", "4", "5", "6", "1024"},
                   {1, 2, 3, 4, 5, 6, 1024}},
        ColumnCase{RecordColumnKey::Slot,
                   "slot",
                   "Слот",
                   "слот",
                   true,
                   {"10", "9", "8", "7", "6", "5", "11"},
                   {"10", "9", "8", "7", "6", "5", "11"},
                   {10, 9, 8, 7, 6, 5, 11}},
        // Sorted in ring order, the oldest slot first: no year is stored.
        ColumnCase{RecordColumnKey::Time,
                   "time",
                   "Время",
                   "время",
                   true,
                   {"05:07:09 03.12", "24:00:00 01.01", "00:00:00 00.00", "", "10:00:00 K0.13", "",
                    "01:02:03 04.05"},
                   {"05:07:09 03.12", "24:00:00 01.01", "00:00:00 00.00", "", "10:00:00 K0.13", "",
                    "01:02:03 04.05"},
                   {1024, 1023, 1022, 1021, 1020, 1019, 1}},
        ColumnCase{RecordColumnKey::Data0,
                   "Data0",
                   "Data0",
                   "D0",
                   true,
                   {"11", "FF", "00", "FF", "00", "FF", "FF"},
                   {"17", "255", "0", "255", "0", "255", "255"},
                   {0x11, 0xFF, 0, 0xFF, 0, 0xFF, 0xFF}},
        ColumnCase{RecordColumnKey::Data1,
                   "Data1",
                   "Data1",
                   "D1",
                   true,
                   {"AB", "01", "00", "01", "FF", "FF", "22"},
                   {"171", "1", "0", "1", "255", "255", "34"},
                   {0xAB, 1, 0, 1, 0xFF, 0xFF, 0x22}},
        ColumnCase{RecordColumnKey::Second,
                   "Second",
                   "Секунда",
                   "сек",
                   false,
                   {"09", "00", "00", "FF", "00", "FF", "03"},
                   {"9", "0", "0", "255", "0", "255", "3"},
                   {9, 0, 0, 255, 0, 255, 3}},
        ColumnCase{RecordColumnKey::Minute,
                   "Minute",
                   "Минута",
                   "мин",
                   false,
                   {"07", "00", "00", "FF", "00", "FF", "02"},
                   {"7", "0", "0", "255", "0", "255", "2"},
                   {7, 0, 0, 255, 0, 255, 2}},
        ColumnCase{RecordColumnKey::Hour,
                   "Hour",
                   "Час",
                   "час",
                   false,
                   {"05", "18", "00", "FF", "0A", "FF", "01"},
                   {"5", "24", "0", "255", "10", "255", "1"},
                   {5, 24, 0, 255, 10, 255, 1}},
        ColumnCase{RecordColumnKey::Day,
                   "Day",
                   "День",
                   "день",
                   false,
                   {"03", "01", "00", "FF", "C8", "FF", "04"},
                   {"3", "1", "0", "255", "200", "255", "4"},
                   {3, 1, 0, 255, 200, 255, 4}},
        ColumnCase{RecordColumnKey::Month,
                   "Month",
                   "Месяц",
                   "мес",
                   false,
                   {"0C", "01", "00", "FF", "0D", "FF", "05"},
                   {"12", "1", "0", "255", "13", "255", "5"},
                   {12, 1, 0, 255, 13, 255, 5}},
        ColumnCase{RecordColumnKey::Data7,
                   "Data7",
                   "Data7",
                   "D7",
                   true,
                   {"77", "00", "05", "00", "80", "FF", "07"},
                   {"119", "0", "5", "0", "128", "255", "7"},
                   {0x77, 0, 5, 0, 0x80, 0xFF, 7}},
        // A record whose time fields are all 255 is no marker away from the
        // four slots after the newest record, whatever its Data0.
        ColumnCase{RecordColumnKey::State,
                   "state",
                   "Состояние",
                   "состояние",
                   true,
                   {"valid", "invalid", "invalid", "invalid", "valid", "empty", "marker"},
                   {"запись", "неверная запись", "неверная запись", "неверная запись", "запись",
                    "пустой слот", "маркер конца"},
                   {static_cast<int>(SlotState::Valid), static_cast<int>(SlotState::Invalid),
                    static_cast<int>(SlotState::Invalid), static_cast<int>(SlotState::Invalid),
                    static_cast<int>(SlotState::Valid), static_cast<int>(SlotState::Empty),
                    static_cast<int>(SlotState::Marker)}}),
    [](const auto& info) { return std::string(info.param.csvName); });

// ------------------------------------------------------------------- sets

std::vector<RecordColumnKey> KeysOf(ColumnSet set) {
    std::vector<RecordColumnKey> keys;
    for (const RecordColumn* column : ColumnsOf(set)) keys.push_back(column->key);
    return keys;
}

// The viewer's list is the full one without Second, Minute, Hour, Day and Month, in the same
// order: 12 columns less 5 are 7.
TEST(ColumnSets, TakeTheTablesOrder) {
    using K = RecordColumnKey;
    const std::vector<K> full = {K::Position, K::Slot, K::Time, K::Data0, K::Data1, K::Second,
                                 K::Minute,   K::Hour, K::Day,  K::Month, K::Data7, K::State};
    const std::vector<K> viewer = {K::Position, K::Slot,  K::Time, K::Data0,
                                   K::Data1,    K::Data7, K::State};
    EXPECT_EQ(KeysOf(ColumnSet::Full), full);
    EXPECT_EQ(KeysOf(ColumnSet::Viewer), viewer);
    EXPECT_EQ(ColumnCount(ColumnSet::Full), 12);
    EXPECT_EQ(ColumnCount(ColumnSet::Viewer), 7);
    for (const ColumnSet set : {ColumnSet::Full, ColumnSet::Viewer}) {
        // Index to key and back must give the same index, so a key found twice in a set would fail
        // here.
        for (int index = 0; index < ColumnCount(set); ++index) {
            EXPECT_EQ(ColumnIndex(set, ColumnAt(set, index).key), index);
        }
    }
    // The viewer's time column stands for the five time bytes.
    EXPECT_EQ(ColumnIndex(ColumnSet::Viewer, K::Hour), -1);
    // An index belongs to its set: Data7 is column 5 here but column 10 in the full set, where the
    // five time bytes stand before it.
    EXPECT_EQ(ColumnIndex(ColumnSet::Viewer, K::Data7), 5);
}

// Every column is shown somewhere, under names of its own; a dump header
// wider than its column would push the table's later columns aside.
TEST(ColumnTable, NamesEachColumnOnce) {
    std::set<RecordColumnKey> keys;
    std::set<std::string> csvNames;
    std::set<std::string> headers;
    for (const RecordColumn& column : kRecordColumns) {
        SCOPED_TRACE(column.csvName);
        // insert gives false in second when the value is there already, so a repeat fails at the
        // column that the trace names.
        EXPECT_TRUE(keys.insert(column.key).second);
        // The names go in as std::string, so two equal texts at different addresses count as a
        // repeat.
        EXPECT_TRUE(csvNames.insert(column.csvName).second);
        EXPECT_TRUE(headers.insert(column.header).second);
        EXPECT_TRUE(Contains(column.sets, ColumnSet::Full) ||
                    Contains(column.sets, ColumnSet::Viewer));
        // A column has a value function exactly when its kind is not text; a mismatch fails in
        // either direction.
        EXPECT_EQ(column.value == nullptr, IsText(column.kind));
        // A text column has no value to sort by, so it must bring a sortKey of its own.
        EXPECT_TRUE(column.value != nullptr || column.sortKey != nullptr);
        // A width of zero sets no limit, so such a column's header is not measured.
        if (column.dump.width > 0) {
            int characters = 0;
            for (const char byte : std::string(column.dump.header)) {
                // Counts characters, not bytes: in UTF-8 every byte after a character's first has
                // 10 as its top bits. The header "сек" is 6 bytes but 3 characters.
                characters += (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
            }
            EXPECT_LE(characters, column.dump.width);
        }
    }
}

// ------------------------------------------------------------------ files

TEST(WriteRecords, TheSpreadsheetExportIsRussianWithAByteOrderMark) {
    const std::vector<WalkRow>& all = SampleRows();
    // One row of each state: valid, invalid, empty and marker. The rows are not neighbours, and
    // each is written with its own position, not with its place in this list.
    const std::vector<WalkRow> rows = {all[0], all[1], all[5], all[1023]};
    EXPECT_EQ(SpreadsheetCsv(rows),
              "\xEF\xBB\xBF"
              "№;Слот;Время;Data0;Data1;Секунда;Минута;Час;День;Месяц;Data7;Состояние\r\n"
              "1;10;05:07:09 03.12;17;171;9;7;5;3;12;119;запись\r\n"
              "2;9;24:00:00 01.01;255;1;0;0;24;1;1;0;неверная запись\r\n"
              "6;5;;255;255;255;255;255;255;255;255;пустой слот\r\n"
              "1024;11;01:02:03 04.05;255;34;3;2;1;4;5;7;маркер конца\r\n");
    // Without rows the file still has its byte order mark and its header line.
    EXPECT_EQ(SpreadsheetCsv({}),
              "\xEF\xBB\xBF"
              "№;Слот;Время;Data0;Data1;Секунда;Минута;Час;День;Месяц;Data7;Состояние\r\n");
}

TEST(WriteRecords, ThePlainCsvIsTheDumpsNotation) {
    const std::vector<WalkRow>& all = SampleRows();
    // These are the samples the spreadsheet test leaves out. The record without a time leaves its
    // field empty, hence the two commas after slot 7.
    EXPECT_EQ(WalkCsv({all[2], all[3], all[4]}),
              "position,slot,time,Data0,Data1,Second,Minute,Hour,Day,Month,Data7,state\n"
              "3,8,00:00:00 00.00,00,00,00,00,00,00,00,05,invalid\n"
              "4,7,,FF,01,FF,FF,FF,FF,FF,00,invalid\n"
              "5,6,10:00:00 K0.13,00,FF,00,00,0A,C8,0D,80,valid\n");
}

// Another export is another format over the same table.
TEST(WriteRecords, AnyFormatTakesItsSetAndNotation) {
    // Mixes parts of the other two formats, hex bytes with Russian state words, and adds a
    // separator of its own. A writer that tied one setting to another would fail here.
    const RecordFileFormat viewerTabs{ColumnSet::Viewer,
                                      RecordFileFormat::Headers::CsvNames,
                                      Notation{ByteNotation::Hex, StateNotation::Words},
                                      '\t',
                                      "\n",
                                      false};
    EXPECT_EQ(WriteRecords(viewerTabs, {SampleRows()[1023]}),
              "position\tslot\ttime\tData0\tData1\tData7\tstate\n"
              "1024\t11\t01:02:03 04.05\tFF\t22\t07\tмаркер конца\n");
}

}  // namespace
