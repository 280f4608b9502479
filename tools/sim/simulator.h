#pragma once

// The device side of the serial bus: ОРБИ-3 devices with their archives,
// answering block requests, with faults that tests and users switch on.
//
// This is an implementation of its own, sharing no code with the program's
// exchange (not even the CRC), so that it can catch faults there.
//
//   sim::Simulator simulator;
//   sim::Device& device = simulator.GetBus().AddDevice(1);
//   device.SetBlockFault(5, sim::Fault::Silence(), 1);
//   simulator.StartPty();
//   open simulator.PortPath() with the program's serial port ...
//
// Devices, the bus and the line settings may be used from any thread while
// the simulator serves them (tests set faults and read counters meanwhile).

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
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

// ---------------------------------------------------------------- archive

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

// ---------------------------------------------------------------- faults

enum class FaultKind {
    None,             // the correct reply
    Silence,          // no reply at all
    HeadOnly,         // only the first 3 bytes of the reply
    Partial,          // only the first `bytes` bytes of the reply
    BadCrc,           // the reply with its CRC damaged (see `crc`)
    ForeignFunction,  // function byte replaced by `function`, CRC made to match
    ExceptionReply,   // addr, function | 0x80, `code` instead of the reply
    Trickle,          // the reply with an extra idle `gap` before each byte from `fromByte` on
    Delay,            // the reply, starting `gap` later than it would
    ForeignAddress,   // address byte replaced by `address`, CRC made to match
    ShortCount,       // count byte `count` and only that many data bytes, CRC made to match
};

enum class CrcDamage { Both, LowByte, HighByte };

// How an exception reply with a non-zero code is sent: the 3 bytes the
// master reads, or the whole 5-byte frame with its CRC. Code 0 is always
// sent whole, since the master reads it like a normal reply.
enum class ExceptionForm { Head, Whole };

struct Fault {
    FaultKind kind = FaultKind::None;
    int bytes = 0;                             // Partial
    CrcDamage crc = CrcDamage::Both;           // BadCrc
    std::uint8_t function = 0x11;              // ForeignFunction
    std::uint8_t code = kExceptionBusy;        // ExceptionReply
    ExceptionForm form = ExceptionForm::Head;  // ExceptionReply
    std::chrono::microseconds gap{0};          // Trickle, Delay
    int fromByte = 1;                          // Trickle
    int address = kNextAddress;                // ForeignAddress
    std::uint8_t count = 2;                    // ShortCount

    // ForeignAddress: the device number after the device's own (31 wraps to 1).
    static constexpr int kNextAddress = -1;

    static Fault None() { return {}; }
    static Fault Silence() { return {.kind = FaultKind::Silence}; }
    static Fault HeadOnly() { return {.kind = FaultKind::HeadOnly}; }
    static Fault Partial(int bytes) { return {.kind = FaultKind::Partial, .bytes = bytes}; }
    static Fault BadCrc(CrcDamage which = CrcDamage::Both) {
        return {.kind = FaultKind::BadCrc, .crc = which};
    }
    static Fault ForeignFunction(std::uint8_t function = 0x11) {
        return {.kind = FaultKind::ForeignFunction, .function = function};
    }
    static Fault ExceptionReply(std::uint8_t code = kExceptionBusy,
                                ExceptionForm form = ExceptionForm::Head) {
        return {.kind = FaultKind::ExceptionReply, .code = code, .form = form};
    }
    static Fault Trickle(std::chrono::microseconds gap, int fromByte = 1) {
        return {.kind = FaultKind::Trickle, .gap = gap, .fromByte = fromByte};
    }
    static Fault Delay(std::chrono::microseconds delay) {
        return {.kind = FaultKind::Delay, .gap = delay};
    }
    static Fault ForeignAddress(int address = kNextAddress) {
        return {.kind = FaultKind::ForeignAddress, .address = address};
    }
    static Fault ShortCount(std::uint8_t count = 2) {
        return {.kind = FaultKind::ShortCount, .count = count};
    }

    bool operator==(const Fault&) const = default;
};

// What the bus puts on the line for one frame. Empty bytes: no reply.
struct Reply {
    std::vector<std::uint8_t> bytes;
    // Extra idle time before the first byte (Delay) and before each byte
    // from gapFrom on (Trickle), on top of the line's own pace.
    std::chrono::microseconds delay{0};
    std::chrono::microseconds gap{0};
    int gapFrom = 1;
};

// ---------------------------------------------------------------- devices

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
    void SetArchive(const Archive& archive);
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

    const int address_;
    mutable std::mutex mutex_;
    Archive archive_;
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

  private:
    mutable std::mutex mutex_;
    std::map<int, std::unique_ptr<Device>> devices_;
    int ignored_ = 0;
    int broadcasts_ = 0;
    std::optional<std::array<std::uint8_t, 5>> lastClock_;
    std::vector<std::vector<std::uint8_t>> frames_;
};

// ---------------------------------------------------------------- the line

struct LineSettings {
    int baud = 9600;
    char parity = 'N';  // N, O or E
    int stopBits = 2;   // 1 or 2

    bool operator==(const LineSettings&) const = default;
};

// Throws std::invalid_argument for a baud rate not above 0, a parity other
// than N, O, E or stop bits other than 1, 2.
void Validate(const LineSettings& line);
// Bits on the wire per byte: start bit, 8 data bits, parity bit if any,
// stop bits.
int BitsPerByte(const LineSettings& line);
std::chrono::nanoseconds ByteTime(const LineSettings& line);
std::chrono::nanoseconds WireTime(const LineSettings& line, int bytes);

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

// The silence that ends a frame of unknown length: 3.5 character times, but
// at least 1.75 ms as on fast Modbus lines.
std::chrono::nanoseconds FrameSilence(const LineSettings& line);

// Serves a Bus on a line, on a thread of its own.
//
// On a pseudo-terminal it paces the reply the way a wire would: a request
// that arrived at t (all at once, as a pty delivers it) ends on the wire at
// t0 = t + its own wire time, and reply byte i is delivered at
// t0 + (i + 1) x ByteTime, when it would have fully arrived. On a real
// serial port the line paces itself and the reply is written at once.
//
// A reply, once begun, is sent whole, like a device that does not listen
// while it talks: a late reply still arrives after the master has given up
// on it, and requests that came meanwhile are answered after it.
//
// Frames are recognised by their known lengths (6 bytes for function 67,
// 9 for 69 and 70) or else by a silence of 3.5 character times; bytes that
// do not form a CRC-valid frame are dropped.
class Simulator {
  public:
    explicit Simulator(LineSettings line = {});
    ~Simulator();  // Stop()
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    Bus& GetBus() { return bus_; }

    // Opens a new pseudo-terminal and serves the bus on it; PortPath() is
    // the path a client opens (/dev/pts/N). Throws std::runtime_error.
    void StartPty();
    // Serves the bus on a serial device (locked against other users of this
    // program). Throws std::runtime_error.
    void StartPort(const std::string& path);
    // Ends serving and joins the thread; does nothing when not started.
    void Stop();
    bool Running() const;
    std::string PortPath() const;
    // Replies whose every byte has been written to the line since the start.
    int RepliesSent() const;

    // Takes effect from the next frame.
    void SetLineSettings(const LineSettings& line);
    LineSettings Line() const;

  private:
    struct Impl;
    Bus bus_;
    std::unique_ptr<Impl> impl_;
};

}  // namespace sim
