#pragma once

// The devices and the bus they share (bus.cpp).

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "sim/archive.h"
#include "sim/faults.h"
#include "sim/growth.h"

namespace sim {

// One device on the bus. A fault is chosen for each request this device
// receives, first match wins: the fault for this request's number, then
// the fault for the block asked for (while its count lasts), then the fault
// set for always.
class Device {
  public:
    static constexpr int kEveryTime = -1;

    explicit Device(int address, const Archive& archive = GenerateArchive());
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    int Address() const { return address_; }
    // A fixed archive; ends a growth.
    void SetArchive(const Archive& archive);
    // An archive that grows as `clock` moves: taken from the clock at each
    // request (and by GetArchive), so that it moves between the blocks of a
    // read, as a device's does when it writes a record meanwhile.
    void SetGrowth(const Growth& growth, std::shared_ptr<Clock> clock);
    Archive GetArchive() const;

    // For every request.
    void SetFault(const Fault& fault);
    // For the request-th request (1-based) this device receives, counted
    // over every CRC-valid frame addressed to it.
    void SetRequestFault(int request, const Fault& fault);
    // For requests of block 1..64: every time, or only the first `times`.
    void SetBlockFault(int block, const Fault& fault, int times = kEveryTime);
    void ClearFaults();

    // CRC-valid frames addressed to this device (broadcasts not included).
    int ValidRequests() const;
    // The blocks asked for by function 67 requests, in order (out of range
    // numbers included, as asked).
    std::vector<int> RequestedBlocks() const;
    void ResetCounters();

    // The reply to a CRC-valid frame addressed to this device, faults
    // applied. Used by Bus.
    Reply Answer(std::span<const std::uint8_t> frame);

  private:
    Fault ChooseFault(int request, std::optional<int> block);
    Archive ArchiveNow() const;  // mutex_ held

    const int address_;
    mutable std::mutex mutex_;
    Archive archive_;
    std::optional<Growth> growth_;
    std::shared_ptr<Clock> clock_;
    Fault always_;
    std::map<int, Fault> requestFaults_;
    struct BlockFault {
        Fault fault;
        int timesLeft = kEveryTime;
    };
    std::map<int, BlockFault> blockFaults_;
    int validRequests_ = 0;
    std::vector<int> requestedBlocks_;
};

// The reply to function 67 for block 1..64 of an archive: address, 0x43,
// 0x80, the block's 128 bytes, CRC.
std::vector<std::uint8_t> BlockReplyFrame(int address, const Archive& archive, int block);

// The devices sharing one line. Like devices on a real shared bus, it does
// not answer a frame whose CRC is wrong or whose address has no device.
// Function 67 (data 0, n): the block reply addr, 0x43, 0x80, 128 bytes, CRC
// (133 bytes); n outside 1..64: exception reply code 2; other data:
// exception code 3. Functions 69 and 70: no reply (70 to address 0 is the
// broadcast clock, kept in LastClock()). Any other function: exception
// code 1. Exception replies from a healthy device are whole 5-byte frames.
class Bus {
  public:
    Bus() = default;
    Bus(const Bus&) = delete;
    Bus& operator=(const Bus&) = delete;

    // Throws std::invalid_argument for an address outside 1..31 or one
    // already taken.
    Device& AddDevice(int address, const Archive& archive = GenerateArchive());
    void RemoveDevice(int address);
    // nullptr when no device has that address.
    Device* Find(int address);

    // The reply to one complete frame as the master wrote it.
    Reply Answer(std::span<const std::uint8_t> frame);

    // Frames dropped: bad CRC, too short, or no such device.
    int IgnoredFrames() const;
    int BroadcastFrames() const;
    // Second, minute, hour, day, month of the last broadcast clock frame.
    std::optional<std::array<std::uint8_t, 5>> LastClock() const;
    // Every CRC-valid frame seen, in order.
    std::vector<std::vector<std::uint8_t>> Frames() const;
    void ResetCounters();

    // Called with each CRC-valid clock broadcast (function 70 to address
    // 0), whole as it came, on the thread that serves the line.
    using ClockListener = std::function<void(std::span<const std::uint8_t> frame)>;
    void SetClockListener(ClockListener listener);

  private:
    mutable std::mutex mutex_;
    std::map<int, std::unique_ptr<Device>> devices_;
    int ignored_ = 0;
    int broadcasts_ = 0;
    std::optional<std::array<std::uint8_t, 5>> lastClock_;
    std::vector<std::vector<std::uint8_t>> frames_;
    ClockListener clockListener_;
};

}  // namespace sim
