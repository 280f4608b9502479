// The walk through the ring, the summary of a file, the records per day,
// what a merge reports it appended, and loading a file for viewing: tables
// over small images built slot by slot.
// Linux only: loading for viewing is tried on files made with POSIX calls
// (a read-only file, a folder) in a temporary folder made with mkdtemp.

#include "archive/archive_walk.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <cstdio>
#include <functional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "archive/archive_load.h"
#include "archive/archive_merge.h"
#include "archive/archive_summary.h"
#include "archive/record_columns.h"
#include "archive_test_support.h"

namespace archive_test {
namespace {

// Takes the time in reading order, hour first, while the record stores second, minute, hour, day
// and month after its two data bytes. The last byte is 0x77 throughout, so a CSV line can be
// checked in full.
ArchiveRecord At(std::uint8_t hour, std::uint8_t minute, std::uint8_t second, std::uint8_t day,
                 std::uint8_t month, std::uint8_t data0 = 0x11, std::uint8_t data1 = 0x22) {
    return {data0, data1, second, minute, hour, day, month, 0x77};
}

// The slots a read leaves as end markers: Data0 0xFF over whatever was there.
ArchiveRecord MarkerOver(ArchiveRecord record) {
    // The time fields stay as they were, which is why the walk can still show a time such as
    // 17:30:00 25.05 beside a marker.
    record.Data0 = 0xFF;
    return record;
}

// A filled image whose records, newest first, run backwards from
// `newestSlot`; every other slot never written.
ArchiveImage Filled(const std::vector<ArchiveRecord>& newestFirst, int newestSlot = 1023) {
    ArchiveImage image = ArchiveImage::NeverFilled();
    for (std::size_t i = 0; i < newestFirst.size(); ++i) {
        // Adding kRingSlots before the remainder keeps the value from going negative: with
        // newestSlot 2, the record at index 3 gives (2 - 3 + 1024) % 1024 = 1023. More than 1024
        // records would come round and overwrite the newest.
        const int slot = (newestSlot - static_cast<int>(i) + kRingSlots) % kRingSlots;
        image.Ring[static_cast<std::size_t>(slot)] = newestFirst[i];
    }
    // The next write goes to the slot after the newest, counted in bytes: slot 1021 gives 1022 * 8
    // = 8176, and slot 1023 wraps to 0. The walk takes its start from this offset, so it has to
    // agree with the slots filled above.
    image.NextWriteOffset = (newestSlot + 1) % kRingSlots * kRecordSize;
    return image;
}

// ---------------------------------------------------------------- device

// A device archive of 1024 records half an hour apart, the newest at
// 23:30:00 15.06, so that 48 fall on each day: the 1020 that a complete
// read keeps run from 18:00:00 25.05 over 22 days.
constexpr int kDeviceRecords = kBlockCount * kRecordsPerBlock;

ArchiveRecord DeviceRecord(int position) {
    // Minutes since 00:00 on 01.01 of a year without 29.02.
    static constexpr int kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Days are counted from 0, so 15.06 is the 151 days of January to May plus 14, that is 165.
    int dayOfYear = 31 + 28 + 31 + 30 + 31 + 14;  // 15.06
    // Position 0 is the newest record and each further one lies 30 minutes back. Position 1019
    // gives 239010 - 30570 = 208440 minutes, which is day 144 and minute 1080, or 18:00. Even
    // position 1023 stays far above 0, so the division below sees no negative number.
    int minutes = dayOfYear * 1440 + 23 * 60 + 30 - position * 30;
    dayOfYear = minutes / 1440;
    const int minuteOfDay = minutes % 1440;
    // Whole months come off until the rest fits: day 144 loses 31, 28, 31 and 30 and leaves 24 in
    // month index 4, which the additions of 1 below turn into 25.05.
    int month = 0;
    while (dayOfYear >= kMonthDays[month]) dayOfYear -= kMonthDays[month++];
    // Data0 stays below 200 and so cannot be mistaken for the 0xFF of a marker or an invalid
    // record; position / 4 reaches at most 255, which still fits a byte.
    return At(static_cast<std::uint8_t>(minuteOfDay / 60),
              static_cast<std::uint8_t>(minuteOfDay % 60), 0,
              static_cast<std::uint8_t>(dayOfYear + 1), static_cast<std::uint8_t>(month + 1),
              static_cast<std::uint8_t>(position % 200), static_cast<std::uint8_t>(position / 4));
}

std::array<std::uint8_t, kBlockBytes> DeviceBlock(int block) {
    std::array<std::uint8_t, kBlockBytes> bytes{};
    for (int record = 0; record < kRecordsPerBlock; ++record) {
        // Blocks count from 1 and positions from 0, newest first, so block 1 holds positions 0 to
        // 15 and block 3 starts at 32.
        RecordToBytes(DeviceRecord((block - 1) * kRecordsPerBlock + record),
                      bytes.data() + record * kRecordSize);
    }
    return bytes;
}

// The image after merging blocks 1 to `blocks` (stopping at a match), with
// the staged records appended unless the read failed after those blocks.
enum class ReadEnd { AllTaken, FailedAfter };

// The image comes in by value, so the caller's stays as it was. Without AppendStaged a never
// filled image still keeps the records of the blocks taken, while a filled one gains nothing: the
// FailedAfter cases below expect 144 and 0 records.
ArchiveResult Merge(ArchiveImage image, int blocks, ReadEnd end) {
    ArchiveMerge merge(image);
    for (int block = 1; block <= blocks; ++block) {
        const auto bytes = DeviceBlock(block);
        if (merge.TakeBlock(block, bytes)) break;
    }
    if (end == ReadEnd::AllTaken) merge.AppendStaged();
    ArchiveResult result;
    result.fileName = "/home/user/arch.dat";
    // Copied this late because the merge works on the local image, and the result has to include
    // what AppendStaged wrote.
    result.image = image;
    result.appended = merge.Appended();
    result.newestAppendedSlot = merge.NewestAppendedSlot();
    return result;
}

// ------------------------------------------------------------------ walk

struct ExpectedRow {
    int position;
    int slot;
    const char* key;
    SlotState state;
};

struct WalkCase {
    const char* name;
    // A function rather than a finished image, so that the image is built when its test runs and
    // not while the suite is being registered.
    std::function<ArchiveImage()> image;
    std::size_t rows;
    std::vector<ExpectedRow> expected;
    // valid, invalid, markers, empty, days
    int counts[5];
    const char* newestKey;
    const char* oldestKey;
    const char* text;
};

void PrintTo(const WalkCase& c, std::ostream* os) { *os << c.name; }

class Walk : public ::testing::TestWithParam<WalkCase> {};

// Puts one image through both WalkArchive and Summarize. A wrong row count ends the test at once,
// because the checks after it index the rows; the rest use EXPECT, so one run shows as many
// differences as it can.
TEST_P(Walk, RunsFromTheNewestSlotOnceAroundTheRing) {
    const WalkCase& c = GetParam();
    const ArchiveImage image = c.image();
    const std::vector<WalkRow> rows = WalkArchive(image);

    ASSERT_EQ(rows.size(), c.rows);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].position, static_cast<int>(i) + 1);
        // Ties the copied record to the slot number the row claims, so a walk that goes wrong in
        // one of the two fails here even at positions the case does not list.
        EXPECT_EQ(rows[i].record, image.Ring[static_cast<std::size_t>(rows[i].slot)]);
    }
    for (const ExpectedRow& e : c.expected) {
        SCOPED_TRACE("position " + std::to_string(e.position));
        const WalkRow& row = rows.at(static_cast<std::size_t>(e.position - 1));
        EXPECT_EQ(row.slot, e.slot);
        EXPECT_EQ(row.timeKey, e.key);
        EXPECT_EQ(SlotStateName(row.state), std::string(SlotStateName(e.state)));
    }

    const ArchiveSummary summary = Summarize(image);
    EXPECT_EQ(summary.valid, c.counts[0]);
    EXPECT_EQ(summary.invalid, c.counts[1]);
    EXPECT_EQ(summary.markers, c.counts[2]);
    EXPECT_EQ(summary.empty, c.counts[3]);
    EXPECT_EQ(summary.days, c.counts[4]);
    // Each slot has to land in exactly one of the four counts. This holds for a never filled image
    // too, which has no walk rows yet 1024 empty slots.
    EXPECT_EQ(summary.valid + summary.invalid + summary.markers + summary.empty, kRingSlots);
    EXPECT_EQ(summary.newestKey, c.newestKey);
    EXPECT_EQ(summary.oldestKey, c.oldestKey);
    EXPECT_EQ(summary.nextWriteOffset, image.NextWriteOffset);
    EXPECT_EQ(SummaryText(summary), c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Images, Walk,
    ::testing::Values(
        WalkCase{"NeverFilled",
                 [] { return ArchiveImage::NeverFilled(); },
                 0,
                 {},
                 {0, 0, 0, 1024, 0},
                 "",
                 "",
                 "Записей нет: файл еще ни разу не читался"},
        // A complete first read: 1020 records from slot 1023 down, the
        // four oldest device records turned into markers in slots 3 to 0.
        WalkCase{"FilledFromEmpty",
                 [] { return Merge(ArchiveImage::NeverFilled(), 64, ReadEnd::AllTaken).image; },
                 1024,
                 {{1, 1023, "23:30:00 15.06", SlotState::Valid},
                  {2, 1022, "23:00:00 15.06", SlotState::Valid},
                  {1020, 4, "18:00:00 25.05", SlotState::Valid},
                  {1021, 3, "17:30:00 25.05", SlotState::Marker},
                  {1024, 0, "16:00:00 25.05", SlotState::Marker}},
                 {1020, 0, 4, 0, 22},
                 "23:30:00 15.06",
                 "18:00:00 25.05",
                 "1020 записей за 22 дня с 18:00:00 25.05 по 23:30:00 15.06, 4 маркера конца"},
        // The first read failed at its first block: filled, but nothing in it.
        WalkCase{"FilledWithNothing",
                 [] {
                     ArchiveImage image = ArchiveImage::NeverFilled();
                     // Offset 0 alone sets this image apart from a never filled one: its slots are
                     // just as empty, yet the walk now has 1024 rows and starts at slot 1023, the
                     // one before slot 0 in the ring.
                     image.NextWriteOffset = 0;
                     return image;
                 },
                 1024,
                 {{1, 1023, "", SlotState::Empty}, {1024, 0, "", SlotState::Empty}},
                 {0, 0, 0, 1024, 0},
                 "",
                 "",
                 "Ни одной верной записи, 1024 пустых слота"},
        // Newest in slot 2: the walk wraps from slot 0 to slot 1023 and
        // ends at the markers in slots 6 to 3.
        WalkCase{"WrappedRing",
                 [] {
                     std::vector<ArchiveRecord> records;
                     for (int i = 0; i < 1020; ++i) records.push_back(DeviceRecord(i));
                     for (int i = 1020; i < 1024; ++i) {
                         records.push_back(MarkerOver(DeviceRecord(i)));
                     }
                     return Filled(records, 2);
                 },
                 1024,
                 {{1, 2, "23:30:00 15.06", SlotState::Valid},
                  {3, 0, "22:30:00 15.06", SlotState::Valid},
                  {4, 1023, "22:00:00 15.06", SlotState::Valid},
                  {1020, 7, "18:00:00 25.05", SlotState::Valid},
                  {1021, 6, "17:30:00 25.05", SlotState::Marker},
                  {1024, 3, "16:00:00 25.05", SlotState::Marker}},
                 {1020, 0, 4, 0, 22},
                 "23:30:00 15.06",
                 "18:00:00 25.05",
                 "1020 записей за 22 дня с 18:00:00 25.05 по 23:30:00 15.06, 4 маркера конца"},
        // Stored forms of bad records: an invalid time gets Data0 0xFF, a
        // record of zeros Data0 0; neither counts as a record or a day. A
        // record whose time fields are all 0xFF shows no time, and a valid
        // one whose device data happens to be 0xFF is still valid.
        WalkCase{"InvalidAndAllZeroRecords",
                 [] {
                     // Positions 1, 5 and 6 are valid and have three different dates. Position 4
                     // is invalid rather than empty because its Data1 and last byte are not 0xFF.
                     // Day 200 and month 13 do not make a record invalid, hour 24 does; day 200
                     // takes the letter K for its 20 tens, so the key keeps its width.
                     return Filled({At(12, 0, 0, 3, 12), ToStoredForm(At(24, 0, 0, 3, 12)),
                                    ToStoredForm(At(0, 0, 0, 0, 0, 0x42, 0)),
                                    At(255, 255, 255, 255, 255, 0xFF, 0x01),
                                    At(11, 0, 0, 2, 12, 0xFF), At(10, 0, 0, 200, 13)},
                                   99);
                 },
                 1024,
                 {{1, 99, "12:00:00 03.12", SlotState::Valid},
                  {2, 98, "24:00:00 03.12", SlotState::Invalid},
                  {3, 97, "00:00:00 00.00", SlotState::Invalid},
                  {4, 96, "", SlotState::Invalid},
                  {5, 95, "11:00:00 02.12", SlotState::Valid},
                  {6, 94, "10:00:00 K0.13", SlotState::Valid},
                  {7, 93, "", SlotState::Empty}},
                 {3, 3, 0, 1018, 3},
                 "12:00:00 03.12",
                 "10:00:00 K0.13",
                 "3 записи за 3 дня с 10:00:00 K0.13 по 12:00:00 03.12, 3 неверные записи, "
                 "1018 пустых слотов"},
        // NextWriteOffset 8176: the markers take slots 1022, 1023, 0 and 1,
        // the last two and the first two of the ring; the walk meets them
        // last, after slot 2.
        WalkCase{"MarkersAcrossTheRingsEnd",
                 [] {
                     std::vector<ArchiveRecord> records;
                     for (int i = 0; i < 1020; ++i) records.push_back(DeviceRecord(i));
                     for (int i = 1020; i < 1024; ++i) {
                         records.push_back(MarkerOver(DeviceRecord(i)));
                     }
                     return Filled(records, 1021);
                 },
                 1024,
                 {{1, 1021, "23:30:00 15.06", SlotState::Valid},
                  {1020, 2, "18:00:00 25.05", SlotState::Valid},
                  {1021, 1, "17:30:00 25.05", SlotState::Marker},
                  {1022, 0, "17:00:00 25.05", SlotState::Marker},
                  {1023, 1023, "16:30:00 25.05", SlotState::Marker},
                  {1024, 1022, "16:00:00 25.05", SlotState::Marker}},
                 {1020, 0, 4, 0, 22},
                 "23:30:00 15.06",
                 "18:00:00 25.05",
                 "1020 записей за 22 дня с 18:00:00 25.05 по 23:30:00 15.06, 4 маркера конца"},
        // Data0 0xFF away from the four slots after the newest is device
        // data of a record, not a marker; a slot inside them whose other
        // bytes were written is a marker even without a time.
        WalkCase{
            "MarkerOnlyAfterTheNewest",
            [] {
                // The newest is in slot 10, so markers can stand in slots 11 to 14. Slot 9 has
                // Data0 0xFF but lies outside them and counts as valid; both records share one
                // date, hence one day.
                ArchiveImage image = Filled({At(1, 2, 3, 4, 5), MarkerOver(At(1, 2, 3, 4, 5))}, 10);
                // One written byte is enough to make slot 12 a marker, while 11, 13 and 14, still
                // all 0xFF, count as empty: 1024 - 2 - 1 = 1021.
                image.Ring[12].Data1 = 0;
                return image;
            },
            1024,
            {{1, 10, "01:02:03 04.05", SlotState::Valid},
             {2, 9, "01:02:03 04.05", SlotState::Valid},
             {1023, 12, "", SlotState::Marker},
             {1024, 11, "", SlotState::Empty}},
            {2, 0, 1, 1021, 1},
            "01:02:03 04.05",
            "01:02:03 04.05",
            "2 записи за 1 день с 01:02:03 04.05 по 01:02:03 04.05, 1 маркер конца, 1021 "
            "пустой слот"}),
    [](const auto& info) { return std::string(info.param.name); });

// Pins the CSV character for character: the data columns are two-digit hexadecimal and the time is
// decimal, so hour 24 shows as 24 in the key and 18 in its column. Data0 of the second record goes
// in as 0 and comes out as FF through ToStoredForm.
TEST(WalkCsv, IsTheDumpsFormatLineForLine) {
    const ArchiveImage image =
        Filled({At(5, 7, 9, 3, 12, 0x11, 0x22), ToStoredForm(At(24, 0, 0, 1, 1, 0, 1))}, 2);
    const std::string csv = WalkCsv(WalkArchive(image));
    const std::string head =
        "position,slot,time,Data0,Data1,Second,Minute,Hour,Day,Month,Data7,state\n"
        "1,2,05:07:09 03.12,11,22,09,07,05,03,0C,77,valid\n"
        "2,1,24:00:00 01.01,FF,01,00,00,18,01,01,77,invalid\n"
        "3,0,,FF,FF,FF,FF,FF,FF,FF,FF,empty\n"
        "4,1023,,FF,FF,FF,FF,FF,FF,FF,FF,empty\n";
    EXPECT_EQ(csv.substr(0, head.size()), head);
    EXPECT_TRUE(csv.ends_with("1024,3,,FF,FF,FF,FF,FF,FF,FF,FF,empty\n"));
    // A never filled image has no rows, but the header is still written.
    EXPECT_EQ(WalkCsv(WalkArchive(ArchiveImage::NeverFilled())),
              "position,slot,time,Data0,Data1,Second,Minute,Hour,Day,Month,Data7,state\n");
}

TEST(SummaryText, TakesTheRussianFormOfEachCount) {
    struct Case {
        int n;
        const char* text;
    };
    // The last digit picks the form, 1 for the first and 2 to 4 for the second, except that 11 to
    // 14 take the third. 21 and 101 follow the last digit again, while 111 is an exception like
    // 11.
    for (const Case& c :
         {Case{1, "1 запись"}, Case{2, "2 записи"}, Case{4, "4 записи"}, Case{5, "5 записей"},
          Case{11, "11 записей"}, Case{12, "12 записей"}, Case{14, "14 записей"},
          Case{21, "21 запись"}, Case{22, "22 записи"}, Case{101, "101 запись"},
          Case{111, "111 записей"}, Case{1020, "1020 записей"}, Case{0, "0 записей"}}) {
        EXPECT_EQ(CountOf(c.n, "запись", "записи", "записей"), c.text);
    }
}

// ---------------------------------------------------------- records per day

struct DayCase {
    const char* name;
    std::vector<ArchiveRecord> newestFirst;
    // "dd.mm:n" from the oldest day to the newest.
    std::vector<std::string> days;
};

void PrintTo(const DayCase& c, std::ostream* os) { *os << c.name; }

class PerDay : public ::testing::TestWithParam<DayCase> {};

// Records go in newest first and days must come out oldest first. Each day is flattened to text,
// which lets one vector comparison check dates, counts, order and gaps at once.
TEST_P(PerDay, CountsValidRecordsFromTheOldestDayWithGapsShown) {
    const DayCase& c = GetParam();
    std::vector<std::string> days;
    for (const DayCount& day : RecordsPerDay(WalkArchive(Filled(c.newestFirst)))) {
        // Room for the longest text: three digits each for day and month, as a byte can give, and
        // four for the count make 12 characters and the terminator. The width 2 in the format is a
        // minimum, so day 200 appears in full.
        char text[16];
        std::snprintf(text, sizeof text, "%02d.%02d:%d", day.day, day.month, day.records);
        days.push_back(text);
    }
    EXPECT_EQ(days, c.days);
}

// Records carry no year, so a date earlier in the calendar may lie across the year's end: 31.12 to
// 03.01 is three days on and gets two empty bars. Read the same way, 10.06 to 05.06 would be 360
// days on, far more than the gaps that are filled, so those two days stand side by side.
INSTANTIATE_TEST_SUITE_P(Archives, PerDay,
                         ::testing::Values(
                             DayCase{"Empty", {}, {}},
                             DayCase{"ConsecutiveDays",
                                     {At(9, 0, 0, 4, 12), At(8, 0, 0, 4, 12), At(23, 0, 0, 3, 12),
                                      At(1, 0, 0, 2, 12)},
                                     {"02.12:1", "03.12:1", "04.12:2"}},
                             DayCase{
                                 "SilentDaysAcrossTheYearsEnd",
                                 {At(1, 0, 0, 3, 1), At(2, 0, 0, 3, 1), At(3, 0, 0, 3, 1),
                                  At(1, 0, 0, 31, 12), At(2, 0, 0, 30, 12), At(1, 0, 0, 30, 12)},
                                 {"30.12:2", "31.12:1", "01.01:0", "02.01:0", "03.01:3"}},
                             DayCase{"InvalidRecordsAreNotCounted",
                                     {At(1, 0, 0, 5, 5), ToStoredForm(At(30, 0, 0, 6, 5)),
                                      ToStoredForm(At(0, 0, 0, 0, 0)), At(1, 0, 0, 4, 5)},
                                     {"04.05:1", "05.05:1"}},
                             DayCase{"FebruaryOfTwentyEightDays",
                                     {At(1, 0, 0, 1, 3), At(1, 0, 0, 27, 2)},
                                     {"27.02:1", "28.02:0", "01.03:1"}},
                             DayCase{"FebruaryOfTwentyNineDaysWhenARecordSaysSo",
                                     {At(1, 0, 0, 2, 3), At(1, 0, 0, 29, 2)},
                                     {"29.02:1", "01.03:0", "02.03:1"}},
                             // A clock set back, and a silence longer than a quarter, leave no
                             // gap: each day is still a bar of its own, in ring order.
                             DayCase{"ClockSetBack",
                                     {At(1, 0, 0, 5, 6), At(1, 0, 0, 10, 6), At(2, 0, 0, 10, 6)},
                                     {"10.06:2", "05.06:1"}},
                             DayCase{"LongSilence",
                                     {At(1, 0, 0, 1, 6), At(1, 0, 0, 1, 1)},
                                     {"01.01:1", "01.06:1"}},
                             DayCase{"SilenceOfAQuarter",
                                     {At(1, 0, 0, 3, 4), At(1, 0, 0, 1, 1)},
                                     [] {
                                         // From 01.01 to 03.04 is 92 days, a gap still shown in
                                         // full: 30 silent days in January, 28 in February, 31 in
                                         // March and 2 in April make 91 bars of zero between two
                                         // bars of one. The 151 days of LongSilence are already
                                         // too many.
                                         std::vector<std::string> days{"01.01:1"};
                                         for (int d = 2; d <= 31; ++d)
                                             days.push_back((d < 10 ? "0" : "") +
                                                            std::to_string(d) + ".01:0");
                                         for (int d = 1; d <= 28; ++d)
                                             days.push_back((d < 10 ? "0" : "") +
                                                            std::to_string(d) + ".02:0");
                                         for (int d = 1; d <= 31; ++d)
                                             days.push_back((d < 10 ? "0" : "") +
                                                            std::to_string(d) + ".03:0");
                                         days.push_back("01.04:0");
                                         days.push_back("02.04:0");
                                         days.push_back("03.04:1");
                                         return days;
                                     }()},
                             DayCase{"DatesOutsideTheCalendar",
                                     {At(1, 0, 0, 5, 13), At(1, 0, 0, 200, 1), At(1, 0, 0, 1, 1)},
                                     {"01.01:1", "200.01:1", "05.13:1"}}),
                         [](const auto& info) { return std::string(info.param.name); });

// The counts add up to the whole file: 12 + 21 * 48 = 1020. The device has 16 records on 25.05,
// from 16:00 on, but the four oldest became markers and are not counted.
TEST(PerDay, AFullArchiveHasABarForEachOfItsDays) {
    const ArchiveImage image = Merge(ArchiveImage::NeverFilled(), 64, ReadEnd::AllTaken).image;
    const std::vector<DayCount> days = RecordsPerDay(WalkArchive(image));
    // Has to stop the test when the size is wrong, since front() and back() on an empty vector are
    // undefined.
    ASSERT_EQ(days.size(), 22u);
    EXPECT_EQ(days.front().records, 12);  // 18:00 to 23:30 on 25.05
    for (std::size_t i = 1; i < days.size(); ++i) EXPECT_EQ(days[i].records, 48);
    EXPECT_EQ(days.back().day, 15);
    EXPECT_EQ(days.back().month, 6);
}

// ---------------------------------------------------------------- appended

// A filled file whose newest record, in slot 100, is device record `p`.
ArchiveImage FileEndingAt(int p) { return Filled({ToStoredForm(DeviceRecord(p))}, 100); }

struct AppendCase {
    const char* name;
    std::function<ArchiveResult()> read;
    int appended;
    // The value is -1 when the read appended nothing.
    int newestSlot;
    const char* text;
};

void PrintTo(const AppendCase& c, std::ostream* os) { *os << c.name; }

class Appended : public ::testing::TestWithParam<AppendCase> {};

TEST_P(Appended, CountsTheRecordsTheReadLeftInTheFile) {
    const AppendCase& c = GetParam();
    const ArchiveResult report = c.read();
    EXPECT_EQ(report.appended, c.appended);
    EXPECT_EQ(report.newestAppendedSlot, c.newestSlot);
    EXPECT_EQ(AppendedText(SummarizeAppended(report), report.fileName), c.text);
}

// The times follow from the positions: 9 blocks of 16 give 144 records, the oldest at position
// 143, 71.5 hours before 23:30:00 15.06 and so at 00:00:00 13.06. With 36 new records the oldest
// is position 35, 17.5 hours back, at 06:00:00.
INSTANTIATE_TEST_SUITE_P(
    Reads, Appended,
    ::testing::Values(
        AppendCase{"NeverFilledCompleteRead",
                   [] { return Merge(ArchiveImage::NeverFilled(), 64, ReadEnd::AllTaken); }, 1020,
                   1023,
                   "Добавлено записей: 1020, с 18:00:00 25.05 по 23:30:00 15.06, файл "
                   "/home/user/arch.dat"},
        // Blocks 1 to 9 arrived before the exchange failed: 144 records,
        // no markers.
        AppendCase{"NeverFilledReadFailedAtBlockTen",
                   [] { return Merge(ArchiveImage::NeverFilled(), 9, ReadEnd::FailedAfter); }, 144,
                   1023,
                   "Добавлено записей: 144, с 00:00:00 13.06 по 23:30:00 15.06, файл "
                   "/home/user/arch.dat"},
        // The newest stored record is device record 5 of block 3.
        AppendCase{"FilledMatchInBlockThree",
                   [] { return Merge(FileEndingAt(36), 64, ReadEnd::AllTaken); }, 36, 136,
                   "Добавлено записей: 36, с 06:00:00 15.06 по 23:30:00 15.06, файл "
                   "/home/user/arch.dat"},
        AppendCase{"FilledNothingNew", [] { return Merge(FileEndingAt(0), 64, ReadEnd::AllTaken); },
                   0, -1, "Добавлено записей: 0, файл /home/user/arch.dat"},
        // No match: all 1024 appended, the markers over the four oldest.
        AppendCase{"FilledNoMatch",
                   [] {
                       // This date and these data bytes occur nowhere in the device archive, so no
                       // block matches. The 1024 new records start in slot 101 and come round to
                       // 100, overwriting the old one; the count leaves out the four turned into
                       // markers.
                       return Merge(Filled({At(11, 11, 11, 1, 1, 0x99, 0x99)}, 100), 64,
                                    ReadEnd::AllTaken);
                   },
                   1020, 100,
                   "Добавлено записей: 1020, с 18:00:00 25.05 по 23:30:00 15.06, файл "
                   "/home/user/arch.dat"},
        AppendCase{"FilledReadFailed",
                   [] { return Merge(FileEndingAt(36), 2, ReadEnd::FailedAfter); }, 0, -1,
                   "Добавлено записей: 0, файл /home/user/arch.dat"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Appended, RecordsWithoutAValidTimeAreCountedButShowNoTime) {
    ArchiveResult report;
    report.fileName = "a.dat";
    // Built by hand because the records that Merge takes from the device all have valid times. The
    // count stays 2, as the report gives it, and the text says that none has a valid time in place
    // of the range.
    report.image = Filled({ToStoredForm(At(30, 0, 0, 1, 1)), ArchiveRecord{}}, 5);
    report.appended = 2;
    report.newestAppendedSlot = 5;
    EXPECT_EQ(AppendedText(SummarizeAppended(report), report.fileName),
              "Добавлено записей: 2, ни одной с верным временем, файл a.dat");
}

// ------------------------------------------------------------------ loading

struct LoadCase {
    const char* name;
    std::function<void(const std::string& path)> make;
    LoadOutcome outcome;
};

void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.name; }

class Load : public ::testing::TestWithParam<LoadCase> {};

TEST_P(Load, JudgesTheFileByTheReadCommandsRules) {
    const LoadCase& c = GetParam();
    TempDir dir;
    const std::string path = dir / "arch.dat";
    c.make(path);
    // Already holds a record, so a refused load that cleared or partly filled the image would show
    // up against the copy taken below.
    ArchiveImage image = Filled({At(1, 2, 3, 4, 5)}, 7);
    const ArchiveImage before = image;

    EXPECT_EQ(LoadArchiveFile(SystemFileSystem(), path, &image), c.outcome);

    if (c.outcome == LoadOutcome::Loaded) {
        const Bytes file = ReadFile(path);
        // The image covers the first 8196 bytes; the file may be longer, as the 9000 bytes of
        // LongerThanAnArchive are, and the rest is ignored.
        EXPECT_EQ(FileOf(image), Bytes(file.begin(), file.begin() + kArchiveFileSize));
    } else {
        EXPECT_EQ(FileOf(image), FileOf(before));
    }
}

// CannotOpen is expected where the path leads to no regular file, Damaged where a regular file is
// there but its length or stored offset breaks the format.
INSTANTIATE_TEST_SUITE_P(
    Files, Load,
    ::testing::Values(
        LoadCase{"NeverFilled", [](const std::string& p) { WriteFile(p, NeverFilledFile()); },
                 LoadOutcome::Loaded},
        LoadCase{"LongerThanAnArchive",
                 [](const std::string& p) {
                     Bytes bytes = FileOf(Filled({At(1, 2, 3, 4, 5)}, 7));
                     bytes.resize(9000, 0x5A);
                     WriteFile(p, bytes);
                 },
                 LoadOutcome::Loaded},
        LoadCase{"ReadOnly",
                 [](const std::string& p) {
                     WriteFile(p, NeverFilledFile());
                     ::chmod(p.c_str(), 0444);
                 },
                 LoadOutcome::Loaded},
        LoadCase{"Missing", [](const std::string&) {}, LoadOutcome::CannotOpen},
        LoadCase{"AFolder", [](const std::string& p) { ::mkdir(p.c_str(), 0755); },
                 LoadOutcome::CannotOpen},
        // Refused at once, without waiting for a writer.
        LoadCase{"AFifo", [](const std::string& p) { ::mkfifo(p.c_str(), 0666); },
                 LoadOutcome::CannotOpen},
        LoadCase{"ShortByOneByte",
                 [](const std::string& p) {
                     Bytes bytes = NeverFilledFile();
                     // The 8195 bytes left hold the whole ring but only three of the four offset
                     // bytes.
                     bytes.pop_back();
                     WriteFile(p, bytes);
                 },
                 LoadOutcome::Damaged},
        LoadCase{"Empty", [](const std::string& p) { WriteFile(p, {}); }, LoadOutcome::Damaged},
        LoadCase{"OffsetNotASlot",
                 [](const std::string& p) {
                     Bytes bytes = NeverFilledFile();
                     // The last four bytes are the offset, lowest byte first. 4 lies inside the
                     // ring but is not a multiple of the 8-byte record. The other three bytes must
                     // be cleared too, since the file starts out as all 0xFF.
                     bytes[8192] = 4;
                     bytes[8193] = bytes[8194] = bytes[8195] = 0;
                     WriteFile(p, bytes);
                 },
                 LoadOutcome::Damaged},
        LoadCase{"OffsetPastTheRing",
                 [](const std::string& p) {
                     Bytes bytes = NeverFilledFile();
                     bytes[8192] = 0;
                     // 0x20 in the second byte is 32 * 256, a multiple of 8 and so a slot
                     // boundary, but the last slot of the ring starts at 8184.
                     bytes[8193] = 0x20;  // 8192
                     bytes[8194] = bytes[8195] = 0;
                     WriteFile(p, bytes);
                 },
                 LoadOutcome::Damaged}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace archive_test
