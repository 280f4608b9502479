#pragma once

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

// The baud rates of the serial line, slowest first: the rates the exchange
// sets on its port, and so the only ones the command line takes and the
// simulator serves. The serial component's TBaudRate counts through them
// in this order.
inline constexpr std::array<int, 13> kBaudRates = {110,   300,   600,   1200,  2400,  4800,  9600,
                                                   14400, 19200, 38400, 56000, 57600, 115200};

// The rates that the port dialog offers, in its order.
inline constexpr std::array<int, 4> kOfferedBaudRates = {9600, 19200, 57600, 115200};

constexpr bool IsBaudRate(long long bitsPerSecond) {
    return std::find(kBaudRates.begin(), kBaudRates.end(), bitsPerSecond) != kBaudRates.end();
}

static_assert(std::all_of(kOfferedBaudRates.begin(), kOfferedBaudRates.end(),
                          [](int rate) { return IsBaudRate(rate); }),
              "the dialog offers only rates that the exchange sets");

// The rates in decimal, `separator` between them and `last` before the
// last one: "110, 300, ... or 115200".
inline std::string BaudRateList(std::string_view separator, std::string_view last) {
    std::string list;
    for (std::size_t i = 0; i < kBaudRates.size(); ++i) {
        if (i > 0) list += i + 1 == kBaudRates.size() ? last : separator;
        list += std::to_string(kBaudRates[i]);
    }
    return list;
}
