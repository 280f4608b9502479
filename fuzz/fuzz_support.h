#pragma once

// What the fuzz targets share: a check that holds in release builds too
// (the replay tests run the targets with NDEBUG), and a CRC-16/MODBUS of
// their own, computed by table, so that a target never judges a frame with
// the CRC of the code under test.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "support/reference_crc.h"

// Stops the run with the broken invariant named; libFuzzer then keeps the
// input, and a replay test fails.
#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "%s:%d: invariant broken: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                          \
        }                                                                                          \
    } while (false)

namespace fuzz {

using reference::ReferenceCrc;

// True when the last two bytes are the CRC of the ones before, low byte first.
inline bool EndsWithCrc(std::span<const std::uint8_t> frame) {
    if (frame.size() < 2) return false;
    const std::uint16_t crc = ReferenceCrc(frame.first(frame.size() - 2));
    return frame[frame.size() - 2] == (crc & 0xFF) && frame[frame.size() - 1] == (crc >> 8);
}

// Hands out the input front to back; past its end, nothing.
class InputReader {
  public:
    InputReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    std::size_t Left() const { return size_ - used_; }
    std::uint8_t Byte(std::uint8_t whenEmpty = 0) {
        return used_ < size_ ? data_[used_++] : whenEmpty;
    }
    // Up to n bytes; fewer at the end of the input.
    std::span<const std::uint8_t> Take(std::size_t n) {
        const std::size_t got = n < Left() ? n : Left();
        const std::span<const std::uint8_t> part(data_ + used_, got);
        used_ += got;
        return part;
    }

  private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t used_ = 0;
};

}  // namespace fuzz
