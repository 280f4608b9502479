#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "exchange/line_io.h"

// What a caller will take as the reply to its request: a normal reply from
// this address with this function and this byte count. A reply that is
// anything else, however sound its CRC, is refused like a reply with a
// foreign function byte: a stage-1 failure with code 128, repeated within
// the budgets. Callers that store the reply use it; without it a request
// takes any reply whose function and CRC match.
struct ExpectedReply {
    std::uint8_t address = 0;
    std::uint8_t function = 0;
    std::uint8_t count = 0;
};

// The normal reply of device `deviceIndex` (address deviceIndex + 1).
ExpectedReply ExpectNormalReply(std::int32_t deviceIndex, std::uint8_t function,
                                std::uint8_t count);

// What a reader is to take for the reply to one request.
struct ReplyRules {
    std::uint8_t function = 0;  // the request's
    // The request's length, which the replies to functions 5 and 14 have.
    std::int32_t requestLength = 0;
    // When set, a reply from another address is foreign.
    std::optional<std::uint8_t> address{};
    // When set, only this normal reply is taken.
    std::optional<ExpectedReply> expected{};
};

// How a reply came, in the order the reader tells them apart.
enum class ReplyClass {
    Silence,          // no byte of the head
    ShortHead,        // one or two bytes of it
    ForeignAddress,   // another device's reply
    Exception,        // an exception reply with a code other than 0
    ForeignFunction,  // neither the function asked (or expected) nor its exception
    UnexpectedCount,  // the expected function with another count
    TooLong,          // longer than the caller's buffer
    ShortRest,        // a right head, then less than the rest
    BadCrc,           // whole, with a wrong checksum
    Whole,            // whole and sound
};

struct ReplyReading {
    ReplyClass kind = ReplyClass::Silence;
    // The reply's length as its whole head announces it (5 for an
    // exception); 0 without a whole head.
    std::int32_t length = 0;
    // Exception: the device's code.
    std::uint8_t exceptionCode = 0;
    // ShortRest: the bytes of the rest that came.
    std::int32_t restReceived = 0;
};

// Reads one reply into `reply` from its first byte: the head, and when
// the head is right, the rest; never past the buffer. An exception reply's
// checksum is left on the line.
ReplyReading ReadAndClassifyReply(const ReadBytes& read, const ReplyRules& rules,
                                  std::span<std::uint8_t> reply);
