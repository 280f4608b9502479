#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/clock.h"

// One request as it goes on the wire: address, function, data, CRC low
// byte, CRC high byte.
struct RequestFrame {
    std::vector<std::uint8_t> bytes;

    std::int32_t Length() const { return static_cast<std::int32_t>(bytes.size()); }
    std::int32_t DataLength() const { return Length() - 4; }
    std::uint8_t Address() const { return bytes[0]; }
    std::uint8_t Function() const { return bytes[1]; }
};

// The frame of device `deviceIndex` (address deviceIndex + 1) with
// `dataLength` bytes of `data`. The clock broadcast with data goes to
// address 0 and carries the local second, minute, hour, day and month from
// `clock` (then zeros, or only the first `dataLength` of them): `data` is
// not read for it. Nothing for a function outside AllowedFunctions or a
// negative length.
std::optional<RequestFrame> BuildRequestFrame(std::int32_t deviceIndex, std::uint8_t function,
                                              std::int32_t dataLength, const std::uint8_t* data,
                                              Clock& clock);
