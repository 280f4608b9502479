/*
 * Checks function codes against the allowed list, and computes and verifies a frame's checksum.
 */
#include "exchange/protocol.h"

#include <algorithm>

bool IsAllowedFunction(std::uint8_t function) {
    return std::find(AllowedFunctions.begin(), AllowedFunctions.end(), function) !=
           AllowedFunctions.end();
}

std::uint16_t Crc16(std::int32_t count, const std::uint8_t* bytes) {
    std::uint16_t crc = 0xFFFF;
    for (std::int32_t i = 0; i < count; ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001)
                            : static_cast<std::uint16_t>(crc >> 1);
        }
    }
    return crc;
}

bool CrcMatches(std::int32_t length, const std::uint8_t* bytes) {
    // Below two bytes there is no checksum to compare, and the indexes below would be negative.
    if (length < 2) return false;
    const std::uint16_t crc = Crc16(length - 2, bytes);
    // A CRC of 0xCC31 must arrive as 31, then CC.
    return bytes[length - 2] == (crc & 0xFF) && bytes[length - 1] == (crc >> 8);
}
