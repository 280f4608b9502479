#pragma once

// The line settings and the timing they give (simulator.cpp).

#include <chrono>

namespace sim {

struct LineSettings {
    int baud = 9600;
    char parity = 'N';  // N, O or E
    int stopBits = 2;   // 1 or 2

    bool operator==(const LineSettings&) const = default;
};

// Throws std::invalid_argument for a baud rate that the reader does not
// set (kBaudRates), a parity other than N, O, E or stop bits other than 1, 2.
void Validate(const LineSettings& line);
// Bits on the wire per byte: start bit, 8 data bits, parity bit if any,
// stop bits.
int BitsPerByte(const LineSettings& line);
std::chrono::nanoseconds ByteTime(const LineSettings& line);
std::chrono::nanoseconds WireTime(const LineSettings& line, int bytes);

// The silence that ends a frame of unknown length: 3.5 character times, but
// at least 1.75 ms as on fast Modbus lines.
std::chrono::nanoseconds FrameSilence(const LineSettings& line);

}  // namespace sim
