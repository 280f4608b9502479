#pragma once

// A device's archive, the frame constants and the CRC (archive.cpp).

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace sim {

inline constexpr int kRecordSize = 8;
inline constexpr int kRecordCount = 1024;
inline constexpr int kRecordsPerBlock = 16;
inline constexpr int kBlockSize = kRecordsPerBlock * kRecordSize;    // 128
inline constexpr int kBlockCount = kRecordCount / kRecordsPerBlock;  // 64
inline constexpr int kArchiveSize = kRecordCount * kRecordSize;      // 8192
inline constexpr int kArchiveFileSize = kArchiveSize + 4;            // 8196

inline constexpr std::uint8_t kFunctionBlock = 0x43;          // 67: archive block
inline constexpr std::uint8_t kFunctionNoReply = 0x45;        // 69: written only
inline constexpr std::uint8_t kFunctionClock = 0x46;          // 70: broadcast clock
inline constexpr int kBlockRequestLength = 6;                 // addr, 0x43, 0, n, crc
inline constexpr int kBlockReplyLength = 3 + kBlockSize + 2;  // 133
inline constexpr int kClockFrameLength = 9;

// Device exception codes the simulator itself answers with.
inline constexpr std::uint8_t kExceptionIllegalFunction = 1;
inline constexpr std::uint8_t kExceptionBadBlock = 2;
inline constexpr std::uint8_t kExceptionBadData = 3;
inline constexpr std::uint8_t kExceptionBusy = 6;

// CRC-16/MODBUS: reflected polynomial 0xA001, initial value 0xFFFF, no
// final XOR; sent low byte first.
std::uint16_t Crc16(std::span<const std::uint8_t> bytes);
// True when the last two bytes are the CRC of the bytes before them.
bool CrcValid(std::span<const std::uint8_t> frame);
// Appends the CRC, low byte first.
void AppendCrc(std::vector<std::uint8_t>& frame);

// A device archive in device order, newest record first: record p
// (0..1023) is at byte 8p; it is record p % 16 + 1 of block p / 16 + 1.
// Record bytes: Data0, Data1, Second, Minute, Hour, Day, Month, Data7.
using Archive = std::array<std::uint8_t, kArchiveSize>;

// Every byte 0xFF: a device that has recorded nothing.
Archive EmptyArchive();

struct RecordTime {
    int second = 0;
    int minute = 0;
    int hour = 12;
    int day = 15;
    int month = 6;
};

// An archive of `records` valid records (the rest 0xFF), the newest stamped
// `newest`, each older one 1 to 30 minutes (and some seconds) before the
// one after it, across day and month ends. No two records share a time of
// day, so every record is found again by its time of day, Data0 and Data1.
// The same seed gives the same archive.
Archive GenerateArchive(std::uint32_t seed = 1, RecordTime newest = {}, int records = kRecordCount);

// The records of an archive file (8196 bytes: a ring of 1024 slots and the
// 32-bit little-endian offset of the next slot to write), newest first: the
// newest slot is at offset - 8, or 8184 when the offset is 0, and the walk
// goes backwards through the ring. A never-filled file (offset -1) gives
// EmptyArchive(). Throws std::runtime_error when the file cannot be read,
// is not 8196 bytes long or holds an offset the format does not allow.
Archive ArchiveFromFile(const std::string& path);
Archive ArchiveFromFileBytes(std::span<const std::uint8_t> file);

// The 8 bytes of record p (0..1023) and of block n (1..64).
std::span<const std::uint8_t, kRecordSize> RecordAt(const Archive& archive, int position);
std::span<const std::uint8_t, kBlockSize> BlockAt(const Archive& archive, int block);

}  // namespace sim
