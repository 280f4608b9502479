#pragma once

// The wire protocol of the devices: the function codes the exchange knows
// by name, the functions a request may carry, the reply's fixed lengths and
// the checksum.

#include <array>
#include <cstdint>

namespace function_code {

// Answered with as many bytes as the request had.
inline constexpr std::uint8_t kReadDiscrete = 0x05;
inline constexpr std::uint8_t kEcho = 0x0E;
// Answered with 8 bytes whatever the count byte says.
inline constexpr std::uint8_t kFixedEight = 0x0F;
// One block of 128 archive bytes (data 0 and the block number, 1 to 64).
inline constexpr std::uint8_t kArchiveBlock = 0x43;
// Only written: no device answers it.
inline constexpr std::uint8_t kNoReply = 0x45;
// The clock broadcast: to every device at once, with the local time; no reply.
inline constexpr std::uint8_t kClock = 0x46;
// Set in the function byte of an exception reply.
inline constexpr std::uint8_t kExceptionBit = 0x80;

}  // namespace function_code

inline constexpr std::array<std::uint8_t, 16> AllowedFunctions = {
    0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x0E, 0x0F, 0x11, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x64};

bool IsAllowedFunction(std::uint8_t function);

// The largest reply the count byte can announce: 255 + 5.
inline constexpr int kMaxReplyLength = 260;
// Address, function and count (or exception code): read first, to learn
// how much follows.
inline constexpr int kReplyHeadLength = 3;
// Address, function, and the two bytes of the checksum.
inline constexpr int kFrameOverhead = 4;

// CRC-16/MODBUS: polynomial 0x8005 reflected (0xA001), initial value
// 0xFFFF, input and output reflected, no final XOR. A count of 0 or less
// gives 0xFFFF.
std::uint16_t Crc16(std::int32_t count, const std::uint8_t* bytes);
// Whether the last two of `length` bytes are the CRC of the others, low
// byte first.
bool CrcMatches(std::int32_t length, const std::uint8_t* bytes);
