#pragma once

#include <cstdint>

// What an exchange starts with before the port command or the command line
// sets anything: the line settings that its four texts give, the repeat
// budgets and the pauses in milliseconds. Front ends that offer these
// settings take their defaults from here.
struct ExchangeDefaults {
    int baud = 9600;
    char parity = 'N';
    int stopBits = 2;
    const char* portName = "COM1";
    std::int32_t repeats1 = 5;
    std::int32_t repeats2 = 10;
    std::int32_t txDelayMs = 25;
    std::int32_t rxDelayMs = 20;
};

inline constexpr ExchangeDefaults kExchangeDefaults;
