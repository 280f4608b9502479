#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace reference {

// CRC-16/MODBUS computed with a lookup table (reflected polynomial 0xA001,
// initial value 0xFFFF, no final XOR): a different algorithm from the
// bitwise one under test, itself checked against published vectors.
constexpr std::array<std::uint16_t, 256> MakeCrcTable() {
    std::array<std::uint16_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned value = i;
        for (int bit = 0; bit < 8; ++bit) value = (value & 1) ? (value >> 1) ^ 0xA001 : value >> 1;
        table[i] = static_cast<std::uint16_t>(value);
    }
    return table;
}
inline constexpr std::array<std::uint16_t, 256> kCrcTable = MakeCrcTable();

inline std::uint16_t ReferenceCrc(std::span<const std::uint8_t> bytes) {
    std::uint16_t crc = 0xFFFF;
    for (std::uint8_t b : bytes)
        crc = static_cast<std::uint16_t>((crc >> 8) ^ kCrcTable[(crc ^ b) & 0xFF]);
    return crc;
}

}  // namespace reference
