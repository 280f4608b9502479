/*
 * Turns the four texts into typed settings and puts them on a port, in two steps, so that parsing
 * touches no port. ParseLineSettings stops at the first text that fails and names it in firstBad;
 * ApplyLineSettings sets what ranks before that. The tests must therefore run in the order of the
 * LineSetting enum.
 */
#include "exchange/line_settings.h"

#include <algorithm>

#include "exchange/port_name.h"
#include "platform/baud_rates.h"

namespace {

// A sign is not read: "-1" stops at the minus and gives 0, which is refused as stop bits.
long ReadDecimal(const char* text) {
    while (*text == ' ' || *text == '\t') ++text;
    long value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        value = value * 10 + (*text - '0');
        if (value > 1'000'000'000L) return value;  // no rate is that large
    }
    return value;
}

bool BaudFromNumber(long value, TBaudRate* rate) {
    const auto found = std::find(kBaudRates.begin(), kBaudRates.end(), value);
    // The rate is left untouched on failure, so the settings keep their default.
    if (found == kBaudRates.end()) return false;
    // TBaudRate counts through the table in its order.
    *rate = static_cast<TBaudRate>(found - kBaudRates.begin());
    return true;
}

// Gets just the first character of the text: "Even" passes as E, and an empty text arrives as its
// terminating zero and is refused.
bool ParityFromLetter(char letter, TParityBits* parity) {
    switch (letter) {
        case 'E':
            *parity = prEven;
            return true;
        case 'N':
            *parity = prNone;
            return true;
        case 'O':
            *parity = prOdd;
            return true;
        default:
            return false;
    }
}

}  // namespace

ParsedLineSettings ParseLineSettings(const LineSettingTexts& texts) {
    ParsedLineSettings parsed;
    LineSettings& settings = parsed.settings;
    if (!BaudFromNumber(ReadDecimal(texts.baud), &settings.baud)) {
        parsed.firstBad = LineSetting::Baud;
    } else if (!ParityFromLetter(texts.parity[0], &settings.parity)) {
        parsed.firstBad = LineSetting::Parity;
    } else if (const long stopBits = ReadDecimal(texts.stopBits); stopBits != 1 && stopBits != 2) {
        parsed.firstBad = LineSetting::StopBits;
    } else {
        settings.stopBits = stopBits == 1 ? sbOneStopBit : sbTwoStopBits;
        if (PortNameAcceptable(texts.portName)) {
            settings.portName = texts.portName;
        } else {
            parsed.firstBad = LineSetting::PortName;
        }
    }
    return parsed;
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
