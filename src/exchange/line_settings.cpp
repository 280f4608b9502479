#include "exchange/line_settings.h"

#include <algorithm>
#include <utility>

#include "platform/baud_rates.h"
#include "serial/line_address.h"
#include "serial/port_name.h"

std::optional<TBaudRate> BaudRateOf(long bitsPerSecond) {
    const auto found = std::find(kBaudRates.begin(), kBaudRates.end(), bitsPerSecond);
    if (found == kBaudRates.end()) return std::nullopt;
    // TBaudRate counts through the table in its order.
    return static_cast<TBaudRate>(found - kBaudRates.begin());
}

std::optional<TParityBits> ParityOf(char letter) {
    switch (letter) {
        case 'E':
            return prEven;
        case 'N':
            return prNone;
        case 'O':
            return prOdd;
        default:
            return std::nullopt;
    }
}

std::optional<TStopBits> StopBitsOf(long count) {
    if (count == 1) return sbOneStopBit;
    if (count == 2) return sbTwoStopBits;
    return std::nullopt;
}

std::optional<LineSettings> LineSettingsOf(long bitsPerSecond, char parity, long stopBits,
                                           std::string portName) {
    const auto baud = BaudRateOf(bitsPerSecond);
    const auto parityBits = ParityOf(parity);
    const auto stop = StopBitsOf(stopBits);
    if (!baud || !parityBits || !stop) return std::nullopt;
    return LineSettings{*baud, *parityBits, *stop, std::move(portName)};
}

long ReadSettingNumber(const char* text) {
    while (*text == ' ' || *text == '\t') ++text;
    long value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        value = value * 10 + (*text - '0');
        if (value > 1'000'000'000L) return value;  // no rate is that large
    }
    return value;
}

std::string TextOf(TBaudRate baud) { return std::to_string(BaudRateValue(baud)); }

std::string TextOf(TParityBits parity) {
    return parity == prEven ? "E" : parity == prOdd ? "O" : "N";
}

std::string TextOf(TStopBits stopBits) { return stopBits == sbOneStopBit ? "1" : "2"; }

ParsedLineSettings ParseLineSettings(const LineSettingTexts& texts) {
    ParsedLineSettings parsed;
    LineSettings& settings = parsed.settings;
    const auto bad = [&](LineSetting setting) {
        parsed.firstBad = std::min(parsed.firstBad, setting);
    };
    if (const auto baud = BaudRateOf(ReadSettingNumber(texts.baud))) {
        settings.baud = *baud;
    } else {
        bad(LineSetting::Baud);
    }
    if (const auto parity = ParityOf(texts.parity[0])) {
        settings.parity = *parity;
    } else {
        bad(LineSetting::Parity);
    }
    if (const auto stopBits = StopBitsOf(ReadSettingNumber(texts.stopBits))) {
        settings.stopBits = *stopBits;
    } else {
        bad(LineSetting::StopBits);
    }
    settings.portName = texts.portName;
    if (!PortNameAcceptable(settings.portName)) bad(LineSetting::PortName);
    return parsed;
}

ParsedLineSettings CheckLineSettings(const LineSettings& settings) {
    ParsedLineSettings checked{settings};
    const ParsedAddress address = ParseLineAddress(settings.portName);
    const bool acceptable =
        address.address && (address.address->IsNetwork() || PortNameAcceptable(settings.portName));
    if (!acceptable) checked.firstBad = LineSetting::PortName;
    return checked;
}

bool ApplyLineSettings(const ParsedLineSettings& parsed, SerialLine& port) {
    // With StopBits as the first bad one, Baud and Parity compare lower and are set. None is the
    // last enumerator, so with it all four pass.
    const auto passed = [&](LineSetting setting) { return setting < parsed.firstBad; };
    if (passed(LineSetting::Baud)) port.BaudRate = parsed.settings.baud;
    if (passed(LineSetting::Parity)) port.Parity.Bits = parsed.settings.parity;
    if (passed(LineSetting::StopBits)) port.StopBits = parsed.settings.stopBits;
    if (passed(LineSetting::PortName)) port.Port = parsed.settings.portName;
    return parsed.firstBad == LineSetting::None;
}
