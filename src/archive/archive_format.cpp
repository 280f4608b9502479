/*
 * Converts between the bytes of an archive file and an image in memory, and keeps the ring's write
 * position. Loading checks size and offset before it copies any record; Bytes performs the
 * reverse. Append fills the slot at NextWriteOffset and advances it, while WriteEndMarkers marks
 * the slots that follow without moving it, so markers belong after the last Append. Positions are
 * byte offsets throughout and become slot indexes only in SlotAt.
 */
#include "archive/archive_format.h"

#include <algorithm>
#include <cstring>

ArchiveRecord RecordFromBytes(const std::uint8_t* bytes) {
    ArchiveRecord record;
    std::memcpy(&record, bytes, kRecordSize);
    return record;
}

void RecordToBytes(const ArchiveRecord& record, std::uint8_t* bytes) {
    std::memcpy(bytes, &record, kRecordSize);
}

bool IsValidRecord(const ArchiveRecord& record) {
    return record.Hour <= 23 && record.Minute <= 59 && record.Second <= 59 && record.Day != 0 &&
           record.Month != 0;
}

ArchiveRecord ToStoredForm(ArchiveRecord record) {
    const bool allZero = record.Data1 == 0 && record.Second == 0 && record.Minute == 0 &&
                         record.Hour == 0 && record.Day == 0 && record.Month == 0;
    // Tested before validity, since an all-zero record has day and month 0 and would otherwise be
    // given 0xFF. Data7 has no say in either test.
    if (allZero) {
        record.Data0 = 0;
    } else if (!IsValidRecord(record)) {
        record.Data0 = 0xFF;
    }
    return record;
}

namespace {

// Two characters for any byte value: two digits below 100, otherwise a
// letter for the tens (A = 10 tens ... P = 25 tens) and the last digit.
void PutField(std::uint8_t value, char* out) {
    // For example, 137 has 13 tens, giving 'D', and the last digit 7, so "D7"; 42 gives "42".
    const int tens = value / 10;
    out[0] = tens < 10 ? static_cast<char>('0' + tens) : static_cast<char>('A' + (tens - 10));
    out[1] = static_cast<char>('0' + value % 10);
}

}  // namespace

void FormatRecordTime(std::uint8_t hour, std::uint8_t minute, std::uint8_t second, std::uint8_t day,
                      std::uint8_t month, char* key) {
    // Nothing is written in this case, not even the terminating zero, so the caller's key must
    // already hold a string.
    if (hour == 255 && minute == 255 && second == 255 && day == 255 && month == 255) return;
    PutField(hour, key);
    key[2] = ':';
    PutField(minute, key + 3);
    key[5] = ':';
    PutField(second, key + 6);
    key[8] = ' ';
    PutField(day, key + 9);
    key[11] = '.';
    PutField(month, key + 12);
    key[14] = '\0';
}

bool IsValidNextWriteOffset(std::int32_t offset) {
    return offset == kNeverFilled ||
           (offset >= 0 && offset < kRingBytes && offset % kRecordSize == 0);
}

std::int32_t NewestSlotOffset(std::int32_t nextWriteOffset) {
    // 16 gives 8, and 0 wraps back to 8184. kNeverFilled would give -9, which is no slot, so
    // callers must rule it out first.
    return nextWriteOffset == 0 ? kRingBytes - kRecordSize : nextWriteOffset - kRecordSize;
}

namespace {

std::int32_t ReadOffset(std::span<const std::uint8_t> bytes) {
    // Each byte is widened to unsigned before shifting, so a high top byte cannot overflow a
    // signed int. Four 0xFF bytes come out as -1, kNeverFilled.
    const std::uint32_t value = static_cast<std::uint32_t>(bytes[kRingBytes]) |
                                static_cast<std::uint32_t>(bytes[kRingBytes + 1]) << 8 |
                                static_cast<std::uint32_t>(bytes[kRingBytes + 2]) << 16 |
                                static_cast<std::uint32_t>(bytes[kRingBytes + 3]) << 24;
    return static_cast<std::int32_t>(value);
}

}  // namespace

bool IsDamaged(std::span<const std::uint8_t> bytes) {
    // The size test must stay first: it stops ReadOffset from reading past the end of a short
    // span.
    return bytes.size() < static_cast<std::size_t>(kArchiveFileSize) ||
           !IsValidNextWriteOffset(ReadOffset(bytes));
}

bool ArchiveImage::Load(std::span<const std::uint8_t> bytes) {
    if (IsDamaged(bytes)) return false;
    for (int slot = 0; slot < kRingSlots; ++slot) {
        Ring[static_cast<std::size_t>(slot)] = RecordFromBytes(bytes.data() + slot * kRecordSize);
    }
    NextWriteOffset = ReadOffset(bytes);
    return true;
}

std::array<std::uint8_t, kArchiveFileSize> ArchiveImage::Bytes() const {
    std::array<std::uint8_t, kArchiveFileSize> bytes{};
    for (int slot = 0; slot < kRingSlots; ++slot) {
        RecordToBytes(Ring[static_cast<std::size_t>(slot)], bytes.data() + slot * kRecordSize);
    }
    const auto offset = static_cast<std::uint32_t>(NextWriteOffset);
    for (int i = 0; i < 4; ++i) {
        bytes[static_cast<std::size_t>(kRingBytes + i)] =
            static_cast<std::uint8_t>(offset >> (8 * i));
    }
    return bytes;
}

ArchiveRecord& ArchiveImage::SlotAt(std::int32_t byteOffset) {
    return Ring[static_cast<std::size_t>(byteOffset / kRecordSize)];
}

const ArchiveRecord& ArchiveImage::SlotAt(std::int32_t byteOffset) const {
    return Ring[static_cast<std::size_t>(byteOffset / kRecordSize)];
}

void ArchiveImage::Append(const ArchiveRecord& record) {
    SlotAt(NextWriteOffset) = record;
    NextWriteOffset += kRecordSize;
    // After the slot at 8184 the offset reaches 8192, the end of the ring, and returns to 0.
    if (NextWriteOffset >= kRingBytes) NextWriteOffset = 0;
}

void ArchiveImage::WriteEndMarkers() {
    for (int i = 0; i < kEndMarkerCount; ++i) {
        // From 8176 the markers go to 8176, 8184, 0 and 8. The newest record, just before
        // NextWriteOffset, is not touched.
        SlotAt((NextWriteOffset + i * kRecordSize) % kRingBytes).Data0 = 0xFF;
    }
}
