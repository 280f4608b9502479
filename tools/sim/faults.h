#pragma once

// The faults a device may put on its replies, and the reply they spoil;
// applied in bus.cpp.

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "sim/archive.h"

namespace sim {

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
    HangUp,           // no reply: the line is closed, as when the cable is pulled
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
    // The simulator closes its end of the line instead of replying and
    // serves no more: the master's next read or write fails.
    static Fault HangUp() { return {.kind = FaultKind::HangUp}; }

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
    // HangUp: the line is to be closed instead (bytes are empty).
    bool hangUp = false;
};

}  // namespace sim
