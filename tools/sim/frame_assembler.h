#pragma once

// Defined in bus.cpp, beside the bus whose frames it cuts.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace sim {

// Cuts the byte stream a master writes into frames. A frame is complete
// when its function has a known request length (6 bytes for function 67, 9
// for 69 and 70) and the CRC over that length matches; any other frame ends
// with a silence on the line. Bytes in front of a frame, and bytes that do
// not form a CRC-valid frame by the time the line falls silent, are dropped.
class FrameAssembler {
  public:
    using TimePoint = std::chrono::steady_clock::time_point;
    struct Frame {
        std::vector<std::uint8_t> bytes;
        TimePoint arrived;  // when its first byte came
    };

    void Push(std::span<const std::uint8_t> bytes, TimePoint arrived);
    // The next complete frame. With `silence` the line has been quiet long
    // enough to end a frame of unknown length; whatever is left then that
    // forms no frame is dropped.
    std::optional<Frame> Next(bool silence);
    bool Empty() const { return bytes_.empty(); }
    TimePoint LastArrival() const { return last_; }
    // Bytes dropped so far.
    int Dropped() const { return dropped_; }

  private:
    void DropFront(std::size_t count);

    std::vector<std::uint8_t> bytes_;
    std::vector<TimePoint> times_;
    TimePoint last_{};
    int dropped_ = 0;
};

}  // namespace sim
