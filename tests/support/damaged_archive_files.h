#pragma once

// The archive files that every command opening an existing file must
// refuse as damaged, each made from a good file by cutting it short or by
// a next-write offset that names no slot of the ring.

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <vector>

#include "archive/archive_format.h"

struct DamagedArchiveFile {
    const char* name;
    std::size_t size;     // bytes kept
    std::int32_t offset;  // next-write offset stored before cutting
};

inline constexpr DamagedArchiveFile kDamagedArchiveFiles[] = {
    {"Empty", 0, 0},
    {"Short", 8000, 0},
    {"RingOnly", kRingBytes, 0},
    {"OneByteShort", kArchiveFileSize - 1, 0},
    {"OffsetNotASlot", kArchiveFileSize, 4},
    {"OffsetOdd", kArchiveFileSize, 3},
    {"OffsetPastTheRing", kArchiveFileSize, kRingBytes},
    {"OffsetNegative", kArchiveFileSize, -8},
    {"OffsetBelowMinusOne", kArchiveFileSize, -2},
};

inline void PrintTo(const DamagedArchiveFile& c, std::ostream* os) { *os << c.name; }

// `good` (a whole archive file) damaged as `how` says.
inline std::vector<std::uint8_t> Damaged(std::vector<std::uint8_t> good,
                                         const DamagedArchiveFile& how) {
    const auto offset = static_cast<std::uint32_t>(how.offset);
    for (int i = 0; i < 4; ++i)
        good.at(static_cast<std::size_t>(kRingBytes + i)) =
            static_cast<std::uint8_t>(offset >> (8 * i));
    good.resize(how.size);
    return good;
}
