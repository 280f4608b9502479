// The record rules, the time key, the ring arithmetic of the archive file
// and the merge of device blocks into an image, without a device.

#include "archive/archive_format.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <ostream>
#include <set>
#include <span>
#include <string>

#include "archive/archive_merge.h"
#include "archive_test_support.h"
#include "support/damaged_archive_files.h"

namespace archive_test {
namespace {

// The arguments follow the byte order of a stored record, so the time runs second, minute, hour.
// KeyCase and FormatRecordTime take the hour first, which is easily mixed up since all of them are
// plain bytes.
ArchiveRecord Record(std::uint8_t data0, std::uint8_t data1, std::uint8_t second,
                     std::uint8_t minute, std::uint8_t hour, std::uint8_t day, std::uint8_t month,
                     std::uint8_t data7 = 0x77) {
    return {data0, data1, second, minute, hour, day, month, data7};
}

// ------------------------------------------------------------- time key

struct KeyCase {
    const char* name;
    std::uint8_t hour, minute, second, day, month;
    const char* key;
};

// GoogleTest finds PrintTo by the type of the parameter and uses it in its messages. Without it
// the parameter would be printed as raw bytes.
void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class TimeKey : public ::testing::TestWithParam<KeyCase> {};

TEST_P(TimeKey, IsFourteenCharactersAndNeverOverruns) {
    const KeyCase& c = GetParam();
    // The key buffer sits between guard bytes that must survive.
    std::array<char, 40> buffer;
    // The key starts at byte 10 of 40. Bytes 0 to 9 and those from 10 + kTimeKeySize on must still
    // hold '#' afterwards, which catches a write on either side of the key.
    buffer.fill('#');
    char* key = buffer.data() + 10;
    FormatRecordTime(c.hour, c.minute, c.second, c.day, c.month, key);
    EXPECT_STREQ(key, c.key);
    EXPECT_EQ(std::strlen(key), 14u);
    for (std::size_t i = 0; i < buffer.size(); ++i) {
        if (i < 10 || i >= 10 + kTimeKeySize) {
            EXPECT_EQ(buffer[i], '#') << "byte " << i;
        }
    }
}

// The first character of a field is its tens count, going on with letters after 9: 100 gives 'A',
// 200 gives 'K' (20 tens) and 255 gives 'P' (25 tens), each followed by the units digit. So 255
// reads "P5" and 199 reads "J9". The last case shows that a single field other than 255 is enough
// for the whole key to be written.
INSTANTIATE_TEST_SUITE_P(
    Cases, TimeKey,
    ::testing::Values(KeyCase{"SingleDigits", 5, 7, 9, 3, 12, "05:07:09 03.12"},
                      KeyCase{"LastSecondOfYear", 23, 59, 59, 31, 12, "23:59:59 31.12"},
                      KeyCase{"FirstSecondOfYear", 0, 0, 0, 1, 1, "00:00:00 01.01"},
                      KeyCase{"InvalidTwoDigitFields", 24, 60, 99, 0, 0, "24:60:99 00.00"},
                      KeyCase{"DayAndMonthAboveNinetyNine", 12, 30, 0, 200, 100, "12:30:00 K0.A0"},
                      KeyCase{"AllFieldsLarge", 255, 254, 199, 123, 250, "P5:P4:J9 C3.P0"},
                      KeyCase{"OneFieldNot255", 255, 255, 255, 255, 254, "P5:P5:P5 P5.P4"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TimeKeyField, EveryByteValueHasItsOwnTwoCharacters) {
    // A value of 100 or more must not pass for another value, or two
    // different times of day could be taken for the newest record.
    std::set<std::string> hours;
    // The value is put in the hour, whose two characters open the key. 256 different prefixes in
    // the set mean that no two byte values share a text.
    for (int value = 0; value < 256; ++value) {
        char key[kTimeKeySize] = {};
        FormatRecordTime(static_cast<std::uint8_t>(value), 0, 0, 1, 1, key);
        ASSERT_EQ(std::strlen(key), 14u) << value;
        hours.insert(std::string(key, 2));
    }
    EXPECT_EQ(hours.size(), 256u);
}

TEST(TimeKeyField, AllFieldsUnsetLeaveTheBufferByteForByte) {
    char key[kTimeKeySize];
    // The old content holds a zero byte, 0xFF and unprintable bytes. It is compared with memcmp,
    // since a string comparison would stop at the zero and miss a change to the last two bytes.
    const char before[kTimeKeySize] = {'1', '2', ':',    '0',    '0',  ':', '0', '1',
                                       ' ', 'x', '\x7f', '\xff', '\0', 'z', 'q'};
    std::memcpy(key, before, sizeof key);
    FormatRecordTime(255, 255, 255, 255, 255, key);
    EXPECT_EQ(std::memcmp(key, before, sizeof key), 0);

    char empty[kTimeKeySize] = {};
    // A second run on a zeroed buffer shows that a key with no time stays empty, and does not just
    // happen to match the pattern above.
    FormatRecordTime(255, 255, 255, 255, 255, empty);
    for (char c : empty) EXPECT_EQ(c, '\0');
}

// ------------------------------------------------------------- records

struct StoredCase {
    const char* name;
    ArchiveRecord received;
    bool valid;
    // The value Data0 must have after ToStoredForm. For a valid record this is the received value,
    // for an invalid one it is 0xFF or 0.
    std::uint8_t storedData0;
};

void PrintTo(const StoredCase& c, std::ostream* os) { *os << c.name; }

class StoredForm : public ::testing::TestWithParam<StoredCase> {};

TEST_P(StoredForm, ChangesOnlyData0) {
    const StoredCase& c = GetParam();
    EXPECT_EQ(IsValidRecord(c.received), c.valid);
    // The expected record is the received one with just Data0 exchanged, so the comparison also
    // proves that the other seven bytes pass unchanged, even when they hold an invalid time.
    ArchiveRecord expected = c.received;
    expected.Data0 = c.storedData0;
    EXPECT_EQ(ToStoredForm(c.received), expected);
}

// Hour, minute and second have upper limits of 23, 59 and 59, while day and month need only be
// other than 0: day 200 and month 13 pass. An invalid record gets Data0 0xFF, except when Data1
// and all five time bytes are 0, which gives 0. Data7 has no say in this (0x55 and 0xAB both give
// 0), but Data1 does: 0x01 there leads to 0xFF.
INSTANTIATE_TEST_SUITE_P(
    Cases, StoredForm,
    ::testing::Values(
        StoredCase{"Valid", Record(0x12, 0x34, 59, 59, 23, 31, 12), true, 0x12},
        StoredCase{"Hour24", Record(0x12, 0x34, 0, 0, 24, 1, 1), false, 0xFF},
        StoredCase{"Minute60", Record(0x12, 0x34, 0, 60, 0, 1, 1), false, 0xFF},
        StoredCase{"Second60", Record(0x12, 0x34, 60, 0, 0, 1, 1), false, 0xFF},
        StoredCase{"Day0", Record(0x12, 0x34, 1, 1, 1, 0, 1), false, 0xFF},
        StoredCase{"Month0", Record(0x12, 0x34, 1, 1, 1, 1, 0), false, 0xFF},
        StoredCase{"Day200IsValid", Record(0x12, 0x34, 1, 1, 1, 200, 1), true, 0x12},
        StoredCase{"Month13IsValid", Record(0x12, 0x34, 1, 1, 1, 1, 13), true, 0x12},
        StoredCase{"ZeroBodyFromFF", Record(0xFF, 0, 0, 0, 0, 0, 0, 0x55), false, 0x00},
        StoredCase{"ZeroBodyFromOther", Record(0x42, 0, 0, 0, 0, 0, 0, 0xAB), false, 0x00},
        StoredCase{"ZeroTimeButData1", Record(0x42, 0x01, 0, 0, 0, 0, 0), false, 0xFF},
        StoredCase{"NeverWritten", Record(0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF), false,
                   0xFF}),
    [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------- the ring

TEST(NextWriteOffset, OnlyMinusOneAndSlotStartsAreAllowed) {
    // The ring has 1024 slots of 8 bytes, so slot starts are the multiples of 8 from 0 to 8184.
    // The value -1 stands for a file that was never filled.
    for (std::int32_t offset : {-1, 0, 8, 4096, 8184}) EXPECT_TRUE(IsValidNextWriteOffset(offset));
    // Each value breaks the rule in its own way: -8 is a multiple of 8 but negative, 4 and 8191
    // lie inside the ring but between slot starts, and 8192 is the first slot start past the end.
    for (std::int32_t offset : {-8, -2, 4, 8191, 8192, 8200, INT32_MIN, INT32_MAX}) {
        EXPECT_FALSE(IsValidNextWriteOffset(offset)) << offset;
    }
}

TEST(NextWriteOffset, NewestSlotIsTheOneBefore) {
    // The slot before offset 0 is the last one of the ring, 8192 - 8 = 8184, and not -8.
    EXPECT_EQ(NewestSlotOffset(0), 8184);
    EXPECT_EQ(NewestSlotOffset(8), 0);
    EXPECT_EQ(NewestSlotOffset(8184), 8176);
}

TEST(Ring, AppendAtLastSlotWrapsToZero) {
    ArchiveImage image;
    image.NextWriteOffset = 8184;
    // Eight different byte values let the comparison with the raw file bytes below catch any
    // swapped field.
    const ArchiveRecord record = Record(1, 2, 3, 4, 5, 6, 7, 8);
    image.Append(record);
    EXPECT_EQ(image.NextWriteOffset, 0);
    EXPECT_EQ(image.SlotAt(8184), record);
    const Bytes file = FileOf(image);
    EXPECT_EQ(Bytes(file.begin() + 8184, file.begin() + 8192), (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
}

struct MarkerCase {
    std::int32_t offset;
    // The offsets of the four slots whose Data0 becomes 0xFF: the one at `offset` and the next
    // three, going on at 0 after 8184.
    std::array<std::int32_t, 4> marked;
};

std::string MarkerName(const MarkerCase& c) { return "Offset" + std::to_string(c.offset); }

void PrintTo(const MarkerCase& c, std::ostream* os) { *os << MarkerName(c); }

class EndMarkers : public ::testing::TestWithParam<MarkerCase> {};

TEST_P(EndMarkers, SetOnlyByteZeroOfFourSlotsWrapping) {
    ArchiveImage image;
    for (int slot = 0; slot < kRingSlots; ++slot) {
        // Data0 is 0x10 in every slot, so a 0xFF found later can come from a marker alone. Data7
        // carries the low byte of the slot number, so a slot that was moved to a neighbour's place
        // would show.
        image.Ring[static_cast<std::size_t>(slot)] =
            Record(0x10, 0x20, 1, 2, 3, 4, 5, static_cast<std::uint8_t>(slot));
    }
    image.NextWriteOffset = GetParam().offset;
    const ArchiveImage before = image;
    image.WriteEndMarkers();
    // The markers are written from the next write offset on without moving it. The next record
    // therefore overwrites the first marker.
    EXPECT_EQ(image.NextWriteOffset, GetParam().offset);
    for (int offset = 0; offset < kRingBytes; offset += kRecordSize) {
        ArchiveRecord expected = before.SlotAt(offset);
        const auto& marked = GetParam().marked;
        if (std::find(marked.begin(), marked.end(), offset) != marked.end()) expected.Data0 = 0xFF;
        EXPECT_EQ(image.SlotAt(offset), expected) << "slot at " << offset;
    }
}

// For offset 8176 the four slots are 8176, 8184, 0 and 8: the third would be 8192, which wraps to
// 0.
INSTANTIATE_TEST_SUITE_P(Cases, EndMarkers,
                         ::testing::Values(MarkerCase{0, {0, 8, 16, 24}},
                                           MarkerCase{8176, {8176, 8184, 0, 8}},
                                           MarkerCase{8184, {8184, 0, 8, 16}},
                                           MarkerCase{4000, {4000, 4008, 4016, 4024}}),
                         [](const auto& info) { return MarkerName(info.param); });

TEST(Image, LoadsAndWritesLittleEndianOffsetAfterTheRing) {
    Bytes file(kArchiveFileSize);
    // Since 7 is odd, the low byte of i * 7 takes 256 different values over 256 neighbouring
    // bytes, so content shifted by a few bytes cannot pass unnoticed.
    for (std::size_t i = 0; i < kRingBytes; ++i) file[i] = static_cast<std::uint8_t>(i * 7);
    file[8192] = 0x28;  // 0x1F28 = 7976
    file[8193] = 0x1F;
    file[8194] = 0;
    file[8195] = 0;
    ArchiveImage image;
    ASSERT_TRUE(image.Load(file));
    EXPECT_EQ(image.NextWriteOffset, 7976);
    EXPECT_EQ(image.SlotAt(8).Data0, file[8]);
    // The slot at 8 covers file bytes 8 to 15, and the month is byte 6 of a record, hence file
    // byte 14.
    EXPECT_EQ(image.SlotAt(8).Month, file[14]);
    EXPECT_EQ(FileOf(image), file);

    EXPECT_TRUE(ImageOf(NeverFilledFile()).IsNeverFilled());
    EXPECT_EQ(FileOf(ArchiveImage::NeverFilled()), NeverFilledFile());
}

class DamagedImage : public ::testing::TestWithParam<DamagedArchiveFile> {};

TEST_P(DamagedImage, IsRefusedAndTheImageKept) {
    const Bytes file = Damaged(Bytes(kArchiveFileSize, 0x5A), GetParam());
    EXPECT_TRUE(IsDamaged(file));
    ArchiveImage image;
    // An offset other than the default makes a partial load visible. After the refusal the offset
    // must still be 16, and slot 0 must still have its initial 0xFF and not the 0x5A from the
    // file.
    image.NextWriteOffset = 16;
    EXPECT_FALSE(image.Load(file));
    EXPECT_EQ(image.NextWriteOffset, 16);
    EXPECT_EQ(image.SlotAt(0).Data0, 0xFF);
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedImage, ::testing::ValuesIn(kDamagedArchiveFiles),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Image, LongerFileIsNotDamaged) {
    Bytes file = NeverFilledFile();
    // 9000 bytes are 804 more than an archive needs. Surplus bytes are allowed, and the file is
    // judged by its first 8196 bytes.
    file.resize(9000, 0x11);
    EXPECT_FALSE(IsDamaged(file));
}

// ------------------------------------------------------------- merge

using Block = std::array<std::uint8_t, kBlockBytes>;

// A device archive in device order, newest first.
struct DeviceArchive {
    std::array<ArchiveRecord, kBlockCount * kRecordsPerBlock> records;

    // Blocks are numbered from 1 and hold 16 records each. Block 3 starts at index (3 - 1) * 16 =
    // 32, so its fifth record (r = 4) is index 36.
    Block BlockBytes(int block) const {
        Block bytes{};
        for (int r = 0; r < kRecordsPerBlock; ++r) {
            RecordToBytes(records[static_cast<std::size_t>((block - 1) * kRecordsPerBlock + r)],
                          bytes.data() + r * kRecordSize);
        }
        return bytes;
    }
};

// Distinct valid records: position p is stamped p minutes before 23:59 of
// 28.02, wrapping through the day, with Data0/Data1 from p.
DeviceArchive Distinct() {
    DeviceArchive archive;
    for (int p = 0; p < kBlockCount * kRecordsPerBlock; ++p) {
        // Position 0 gives minute 1439 of the day, 23:59, and position 1023 gives minute 416,
        // 06:56. All 1024 records fit into one day, so no two of them share hour and minute.
        const int minutes = 24 * 60 - 1 - p;
        // Data0 takes the low seven bits of p and so stays below 0x80. It can never be confused
        // with the 0xFF of an end marker or an invalid record. Data1 takes the bits above, 0 to 7.
        archive.records[static_cast<std::size_t>(p)] =
            Record(static_cast<std::uint8_t>(p & 0x7F), static_cast<std::uint8_t>(p >> 7),
                   static_cast<std::uint8_t>(p % 60), static_cast<std::uint8_t>(minutes % 60),
                   static_cast<std::uint8_t>(minutes / 60), 28, 2, static_cast<std::uint8_t>(p));
    }
    return archive;
}

// Runs the merge as the command does; the number of blocks taken.
int Merge(ArchiveImage& image, const DeviceArchive& device) {
    ArchiveMerge merge(image);
    int block = 1;
    for (; block <= kBlockCount; ++block) {
        const Block bytes = device.BlockBytes(block);
        // True means that the block held the newest stored record. The older blocks are then not
        // taken, since their records are in the image already.
        if (merge.TakeBlock(block, bytes)) break;
    }
    merge.AppendStaged();
    // Without a match the loop ends with block at 65, one more than were taken. The minimum brings
    // this back to 64.
    return std::min(block, kBlockCount);
}

// A filled image whose newest slot (before `next`) holds `newest`.
ArchiveImage FilledWithNewest(std::int32_t next, const ArchiveRecord& newest) {
    ArchiveImage image;
    for (int slot = 0; slot < kRingSlots; ++slot) {
        // The filler slots carry the time 01:30:30, earlier in the day than the 06:56 at which the
        // records of Distinct() begin. Only the slot set below can match such a device.
        image.Ring[static_cast<std::size_t>(slot)] =
            Record(0xA0, 0xB0, 30, 30, 1, 1, 1, static_cast<std::uint8_t>(slot));
    }
    image.NextWriteOffset = next;
    image.SlotAt(NewestSlotOffset(next)) = newest;
    return image;
}

TEST(Merge, NeverFilledFillsBackwardsAndMarksTheFourOldest) {
    DeviceArchive device = Distinct();
    device.records[5].Hour = 24;                               // stored invalid
    device.records[9] = Record(0x33, 0, 0, 0, 0, 0, 0, 0x44);  // stored with Data0 0
    ArchiveImage image;
    EXPECT_EQ(Merge(image, device), 64);
    // 1024 records of 8 bytes go once around the ring, so the next write offset comes back to 0.
    EXPECT_EQ(image.NextWriteOffset, 0);
    for (int p = 0; p < 1024; ++p) {
        ArchiveRecord expected = ToStoredForm(device.records[static_cast<std::size_t>(p)]);
        // Positions 1020 to 1023, the oldest, lie at offsets 24 down to 0. The four end markers
        // start at offset 0 and take the Data0 of just these records.
        if (p >= 1020) expected.Data0 = 0xFF;
        ASSERT_EQ(image.SlotAt(8184 - 8 * p), expected) << "device position " << p;
    }
    // Position 5 lies 5 * 8 = 40 bytes before the last slot, and position 9 lies 72 bytes before
    // it. These are the two records changed above, with their two different stored values of
    // Data0.
    EXPECT_EQ(image.SlotAt(8184 - 40).Data0, 0xFF);
    EXPECT_EQ(image.SlotAt(8184 - 72).Data0, 0x00);
}

TEST(Merge, MatchOnFirstRecordAppendsNothing) {
    const DeviceArchive device = Distinct();
    ArchiveImage image = FilledWithNewest(808, device.records[0]);
    const ArchiveImage before = image;
    EXPECT_EQ(Merge(image, device), 1);
    // With nothing to append, the end markers are not written either: the file bytes stay exactly
    // the same.
    EXPECT_EQ(FileOf(image), FileOf(before));
}

TEST(Merge, OneNewRecordAtTheLastSlotWrapsAndMarks) {
    const DeviceArchive device = Distinct();
    // NextWriteOffset 8184: the new record takes 8184 and the markers 0..24.
    ArchiveImage image = FilledWithNewest(8184, device.records[1]);
    ArchiveImage expected = image;
    Merge(image, device);
    expected.SlotAt(8184) = device.records[0];
    for (int offset : {0, 8, 16, 24}) expected.SlotAt(offset).Data0 = 0xFF;
    expected.NextWriteOffset = 0;
    EXPECT_EQ(FileOf(image), FileOf(expected));

    // NextWriteOffset 8168: the record takes 8168, the markers 8176, 8184, 0, 8.
    image = FilledWithNewest(8168, device.records[1]);
    expected = image;
    Merge(image, device);
    expected.SlotAt(8168) = device.records[0];
    for (int offset : {8176, 8184, 0, 8}) expected.SlotAt(offset).Data0 = 0xFF;
    expected.NextWriteOffset = 8176;
    EXPECT_EQ(FileOf(image), FileOf(expected));
}

TEST(Merge, OtherDateSameTimeOfDayIsTheMatch) {
    const DeviceArchive device = Distinct();
    // A match looks at the time of day, Data0 and Data1. Day, month and Data7 are changed here and
    // must make no difference.
    ArchiveRecord newest = device.records[3];
    newest.Day = 1;
    newest.Month = 3;
    newest.Data7 = 0;
    ArchiveImage image = FilledWithNewest(16, newest);
    EXPECT_EQ(Merge(image, device), 1);
    // Three records are newer than the match at index 3. They go in oldest first: record 2 at 16,
    // record 1 at 24 and record 0 at 32, which leaves the offset at 40.
    EXPECT_EQ(image.NextWriteOffset, 16 + 3 * 8);
    EXPECT_EQ(image.SlotAt(16), device.records[2]);
    EXPECT_EQ(image.SlotAt(32), device.records[0]);
}

TEST(Merge, SameTimeOfDayButOtherDataIsStaged) {
    DeviceArchive device = Distinct();
    const ArchiveRecord newest = device.records[2];
    // Record 2 has the newest's time but another Data1, record 1 another Data0.
    device.records[1] = newest;
    // Flipping the lowest bit is the smallest possible difference, and it must be enough to make
    // the record a new one.
    device.records[1].Data1 ^= 1;
    device.records[0] = newest;
    device.records[0].Data0 ^= 1;
    ArchiveImage image = FilledWithNewest(0, newest);
    EXPECT_EQ(Merge(image, device), 1);
    EXPECT_EQ(image.NextWriteOffset, 16);
    EXPECT_EQ(image.SlotAt(0), device.records[1]);
    EXPECT_EQ(image.SlotAt(8), device.records[0]);
}

TEST(Merge, RecordWithoutTimeIsComparedWithThePreviousKey) {
    DeviceArchive device = Distinct();
    // The newest stored record is an invalid one (Data0 0xFF). Device record
    // 1 has its time and differs in Data1; record 2 carries no time at all
    // and so is compared under record 1's key, and matches.
    ArchiveRecord newest = Record(0xFF, 0x42, 10, 20, 30, 1, 1);
    device.records[0] = newest;
    device.records[0].Data1 = 0x43;
    // Data0 arrives as 0 while the newest slot holds 0xFF. The match relies on the comparison
    // using the stored form, in which this invalid record has Data0 0xFF too.
    device.records[1] = Record(0x00, 0x42, 255, 255, 255, 255, 255);
    ArchiveImage image = FilledWithNewest(64, newest);
    EXPECT_EQ(Merge(image, device), 1);
    EXPECT_EQ(image.NextWriteOffset, 72);
    EXPECT_EQ(image.SlotAt(64), ToStoredForm(device.records[0]));
}

TEST(Merge, RecordWithoutTimeMatchesAnEmptyNewestSlotByItsData) {
    // As after a first read that failed at block 1: offset 0, ring empty.
    DeviceArchive device = Distinct();
    device.records[0] = Record(0xFF, 0xFF, 255, 255, 255, 255, 255, 0x01);
    // A new image has 0xFF in its slots, so Data0 and Data1 of the newest slot equal those of the
    // device record. Its Data7 of 0x01 differs, but does not count.
    ArchiveImage image;
    image.NextWriteOffset = 0;
    EXPECT_EQ(Merge(image, device), 1);
    EXPECT_EQ(FileOf(image), [] {
        ArchiveImage empty;
        empty.NextWriteOffset = 0;
        return FileOf(empty);
    }());
}

TEST(Merge, NoMatchAppendsEveryRecordOnce) {
    const DeviceArchive device = Distinct();
    // The time 01:01:01 does not occur in Distinct(), so no record can match and all 64 blocks are
    // taken.
    ArchiveImage image = FilledWithNewest(4000, Record(0x01, 0x02, 1, 1, 1, 1, 1));
    EXPECT_EQ(Merge(image, device), 64);
    EXPECT_EQ(image.NextWriteOffset, 4000);
    for (int k = 0; k < 1024; ++k) {
        // Appending starts at 4000 with the oldest record, position 1023. For k = 524 the offset
        // reaches 8192 and goes on at 0. After the last record the offset is 4000 again, so the
        // markers fall on the four oldest ones (k below 4).
        ArchiveRecord expected = device.records[static_cast<std::size_t>(1023 - k)];
        if (k < 4) expected.Data0 = 0xFF;
        ASSERT_EQ(image.SlotAt((4000 + 8 * k) % 8192), expected) << k;
    }
}

TEST(Merge, StagingTracksTheLastStagedRecord) {
    const DeviceArchive device = Distinct();
    // Index 2 * 16 + 4 = 36 is the fifth record of block 3. Blocks 1 and 2 are staged whole, and
    // block 3 gives the four records before the match.
    ArchiveImage image = FilledWithNewest(0, device.records[2 * 16 + 4]);
    ArchiveMerge merge(image);
    EXPECT_FALSE(merge.TakeBlock(1, device.BlockBytes(1)));
    EXPECT_EQ(merge.StagedBlocks(), 1);
    EXPECT_EQ(merge.StagedInLastBlock(), 16);
    EXPECT_FALSE(merge.TakeBlock(2, device.BlockBytes(2)));
    EXPECT_TRUE(merge.TakeBlock(3, device.BlockBytes(3)));
    EXPECT_EQ(merge.StagedBlocks(), 3);
    EXPECT_EQ(merge.StagedInLastBlock(), 4);
}

}  // namespace
}  // namespace archive_test
