#pragma once

#include <string>

#include "serial/serial_line.h"

// The line settings that the exchange's four texts give.
struct LineSettings {
    TBaudRate baud = br9600;
    TParityBits parity = prNone;
    TStopBits stopBits = sbTwoStopBits;
    std::string portName;

    bool operator==(const LineSettings&) const = default;
};

// The texts as the port command writes them, each zero-terminated.
struct LineSettingTexts {
    const char* baud = "";
    const char* parity = "";
    const char* stopBits = "";
    const char* portName = "";
};

// The settings in the order they are applied; a setting is applied only
// when it and every one before it passed.
enum class LineSetting { Baud, Parity, StopBits, PortName, None };

struct ParsedLineSettings {
    LineSettings settings;
    // The first text that did not pass; None when all did.
    LineSetting firstBad = LineSetting::None;
};

// Baud and stop bits as decimal numbers (leading blanks skipped, reading
// stops at the first non-digit, an empty text is 0), the rate one of
// kBaudRates; parity E, N or O, upper case; a port name that
// PortNameAcceptable takes.
ParsedLineSettings ParseLineSettings(const LineSettingTexts& texts);

// Sets on `port` the settings before the first bad one, in order, so that
// a failure leaves the earlier ones in place; true when all were set.
bool ApplyLineSettings(const ParsedLineSettings& parsed, SerialLine& port);
