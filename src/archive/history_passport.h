#pragma once

// The device passport: what the customer calls the site, the device and its
// two data channels, so that the history's views, exports and reports speak
// of "Температура, °C" instead of Data0. Kept in the history file, in a
// table of its own (passport: key, value) made when a passport is first
// written; a history without one has an empty passport and everything reads
// as the raw bytes.

#include <array>
#include <cstdint>
#include <string>

// How a channel's byte is shown.
enum class NumberForm {
    Decimal,  // the byte times the scale, "23,5"
    Hex,      // the raw byte in hexadecimal, "1F": status bits have no scale
};

struct ChannelPassport {
    std::string name;  // empty: "Data0" or "Data1"
    std::string unit;  // empty for none
    double scale = 1.0;
    NumberForm form = NumberForm::Decimal;

    bool operator==(const ChannelPassport&) const = default;
};

inline constexpr int kPassportChannels = 2;

struct HistoryPassport {
    std::string site;  // empty for none
    int device = 0;    // 1 to 31; 0 for none
    std::array<ChannelPassport, kPassportChannels> channels{};

    bool operator==(const HistoryPassport&) const = default;
    bool IsEmpty() const { return *this == HistoryPassport{}; }
};

// "Data0" or "Data1".
std::string RawChannelName(int channel);
// The channel's name, or its raw name when it has none: "Температура".
std::string ChannelName(const HistoryPassport& passport, int channel);
// The name with its unit: "Температура, °C"; "Data0" without a passport.
std::string ChannelTitle(const HistoryPassport& passport, int channel);
// The byte as the passport says: scaled with as many decimals as the scale
// needs and a decimal comma ("23,5"), or in hexadecimal ("1F"); the plain
// byte ("47") without a passport.
std::string ChannelValueText(const HistoryPassport& passport, int channel, std::uint8_t value,
                             char decimalPoint = ',');
// "Котельная 3, устройство № 3": what the passport names, for a heading;
// empty when it names neither.
std::string PassportHeading(const HistoryPassport& passport);
// The passport's lines for a person: "Объект: Котельная 3" and so on, one per
// line; "Паспорт устройства не задан." for an empty one.
std::string PassportText(const HistoryPassport& passport);

// "Температура, °C" into name and unit at the last comma; a text without a
// comma is all name.
void SplitChannelTitle(const std::string& title, ChannelPassport* channel);
// A scale as typed, "0,5" or "0.5"; false for no positive finite number.
bool ParseScale(const std::string& text, double* scale);
// "0,5": the scale as ChannelValueText writes numbers.
std::string ScaleText(double scale);
