#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

// The archive file: a ring of 1024 eight-byte record slots followed by the
// byte offset of the slot that the next record takes, 8196 bytes in all,
// multi-byte integers least significant byte first.
inline constexpr int kRecordSize = 8;
inline constexpr int kRingSlots = 1024;
inline constexpr int kRingBytes = kRingSlots * kRecordSize;  // 8192
inline constexpr int kArchiveFileSize = kRingBytes + 4;      // 8196
inline constexpr std::int32_t kNeverFilled = -1;
// A time key: 14 characters and a terminating zero.
inline constexpr int kTimeKeySize = 15;
inline constexpr int kEndMarkerCount = 4;

// One archive record as the device sends it and the file stores it.
struct ArchiveRecord {
    std::uint8_t Data0 = 0xFF;
    std::uint8_t Data1 = 0xFF;
    std::uint8_t Second = 0xFF;
    std::uint8_t Minute = 0xFF;
    std::uint8_t Hour = 0xFF;
    std::uint8_t Day = 0xFF;
    std::uint8_t Month = 0xFF;
    std::uint8_t Data7 = 0xFF;

    friend bool operator==(const ArchiveRecord&, const ArchiveRecord&) = default;
};
static_assert(sizeof(ArchiveRecord) == kRecordSize, "a record is stored as 8 plain bytes");

// The record held in 8 bytes of the file or of a device block.
ArchiveRecord RecordFromBytes(const std::uint8_t* bytes);
void RecordToBytes(const ArchiveRecord& record, std::uint8_t* bytes);

// Hour <= 23, minute <= 59, second <= 59, day and month not 0.
bool IsValidRecord(const ArchiveRecord& record);

// The form in which a received record is stored and compared: Data0 is 0
// when bytes 1 to 6 are all zero, 0xFF for an invalid record, and kept
// otherwise; no other byte changes.
ArchiveRecord ToStoredForm(ArchiveRecord record);

// Writes "hh:mm:ss dd.mm" and a terminating zero into key, which must hold
// at least kTimeKeySize bytes. When all five fields are 255 the key is left
// exactly as it was. A field of 100 or more still takes two characters, a
// capital letter for its tens (A for 10 tens up to P for 25) and its last
// digit (100 gives "A0", 255 gives "P5"), so that no value can lengthen the
// key or pass for a value below 100.
void FormatRecordTime(std::uint8_t hour, std::uint8_t minute, std::uint8_t second, std::uint8_t day,
                      std::uint8_t month, char* key);

// -1, or a multiple of 8 from 0 to 8184: the only values the file may hold.
bool IsValidNextWriteOffset(std::int32_t offset);

// The byte offset of the newest record for a filled file: NextWriteOffset - 8,
// or 8184 when NextWriteOffset is 0.
std::int32_t NewestSlotOffset(std::int32_t nextWriteOffset);

// The whole archive file in memory.
struct ArchiveImage {
    std::array<ArchiveRecord, kRingSlots> Ring{};
    std::int32_t NextWriteOffset = kNeverFilled;

    // A newly created file: every byte 0xFF.
    static ArchiveImage NeverFilled() { return ArchiveImage{}; }

    // Reads the first 8196 bytes; false, with the image unchanged, when there
    // are fewer of them or NextWriteOffset is not a value the file may hold.
    bool Load(std::span<const std::uint8_t> bytes);
    // The 8196 bytes of the file: the ring, then NextWriteOffset.
    std::array<std::uint8_t, kArchiveFileSize> Bytes() const;

    bool IsNeverFilled() const { return NextWriteOffset == kNeverFilled; }

    // The slot that starts at a byte offset (a multiple of 8 below 8192).
    ArchiveRecord& SlotAt(std::int32_t byteOffset);
    const ArchiveRecord& SlotAt(std::int32_t byteOffset) const;
    // The newest record of a filled image.
    const ArchiveRecord& Newest() const { return SlotAt(NewestSlotOffset(NextWriteOffset)); }

    // Copies the record to NextWriteOffset and moves the offset on one slot,
    // wrapping from 8184 to 0. For a filled image only.
    void Append(const ArchiveRecord& record);
    // Sets byte 0 of the four slots from NextWriteOffset on to 0xFF, wrapping
    // at the end of the ring; the other bytes of those slots stay.
    void WriteEndMarkers();
};

// True when the bytes cannot be an archive file: fewer than 8196 of them, or
// a NextWriteOffset the file may not hold.
bool IsDamaged(std::span<const std::uint8_t> bytes);
