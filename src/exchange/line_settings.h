#pragma once

#include <optional>
#include <string>

#include "serial/serial_line.h"

// The line settings with which the exchange opens its port.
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
    // The first setting that did not pass; None when all did.
    LineSetting firstBad = LineSetting::None;
};

// Each setting from what a text, a command line option or a list item says
// of it: a rate of kBaudRates in bits per second; E, N or O, upper case;
// 1 or 2 stop bits. None for anything else.
std::optional<TBaudRate> BaudRateOf(long bitsPerSecond);
std::optional<TParityBits> ParityOf(char letter);
std::optional<TStopBits> StopBitsOf(long count);
// The three together with a port name; none when one of them is no setting.
std::optional<LineSettings> LineSettingsOf(long bitsPerSecond, char parity, long stopBits,
                                           std::string portName);

// A settings text read as a decimal number: leading blanks skipped, reading
// stops at the first character that is not a digit, an empty text is 0.
long ReadSettingNumber(const char* text);

// What the texts say for each setting: "9600", "N", "2".
std::string TextOf(TBaudRate baud);
std::string TextOf(TParityBits parity);
std::string TextOf(TStopBits stopBits);

// The settings the texts give: baud and stop bits read by
// ReadSettingNumber, parity by its letter, and a port name that the serial
// backend takes (PortNameAcceptable). Later settings are read on after a
// bad one, so that each holds what its text says where it says anything.
ParsedLineSettings ParseLineSettings(const LineSettingTexts& texts);
// A value's settings checked the same way: only its port name can fail, and
// a network address (serial/line_address.h) passes as well.
ParsedLineSettings CheckLineSettings(const LineSettings& settings);

// Sets on `port` the settings before the first bad one, in order, so that
// a failure leaves the earlier ones in place; true when all were set.
bool ApplyLineSettings(const ParsedLineSettings& parsed, SerialLine& port);
