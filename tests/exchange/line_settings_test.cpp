// The line settings parsed from the four texts, and applied in their order
// up to the first that did not pass.

#include "exchange/line_settings.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "exchange_fixture.h"

namespace exchange_test {
namespace {

#ifdef _WIN32
const char* const kPort = "COM3";
// Differs from kPort only in letter case, and must still be refused.
const char* const kBadPort = "Com3";
#else
const char* const kPort = "/dev/ttyS3";
// Begins with /dev/ like the good name but climbs out of that directory, so the prefix alone does
// not make a name pass.
const char* const kBadPort = "/dev/../etc/passwd";
#endif

struct ParseCase {
    const char* name;
    LineSettingTexts texts;
    LineSetting firstBad;
    // Compared only when firstBad is None; the refused rows leave it out, so nothing is asserted
    // about the settings that come with a bad text.
    LineSettings settings{};  // when all passed
};

void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

// The texts stand in the order rate, parity, stop bits, port name. In BlanksAndTailIgnored "
// 115200x" still gives br115200.
const ParseCase kCases[] = {
    {"Defaults",
     {"9600", "N", "2", kPort},
     LineSetting::None,
     {br9600, prNone, sbTwoStopBits, kPort}},
    {"BlanksAndTailIgnored",
     {" 115200x", "E", "1 ", kPort},
     LineSetting::None,
     {br115200, prEven, sbOneStopBit, kPort}},
    {"Odd", {"110", "O", "1", kPort}, LineSetting::None, {br110, prOdd, sbOneStopBit, kPort}},
    {"RateNotInTable", {"128000", "N", "2", kPort}, LineSetting::Baud},
    {"EmptyRate", {"", "N", "2", kPort}, LineSetting::Baud},
    {"LowerCaseParity", {"9600", "e", "2", kPort}, LineSetting::Parity},
    {"ThreeStopBits", {"9600", "N", "3", kPort}, LineSetting::StopBits},
    {"PortNameRefused", {"9600", "N", "2", kBadPort}, LineSetting::PortName},
    // The first bad text is the one named.
    {"BadRateBeforeBadParity", {"1", "X", "2", kPort}, LineSetting::Baud},
};

class ParseLineSettingsTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseLineSettingsTest, Parses) {
    const ParsedLineSettings parsed = ParseLineSettings(GetParam().texts);
    EXPECT_EQ(parsed.firstBad, GetParam().firstBad);
    if (parsed.firstBad == LineSetting::None) {
        EXPECT_EQ(parsed.settings, GetParam().settings);
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, ParseLineSettingsTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ExchangeFixture, ApplyingSetsOnlyWhatPassedBeforeTheFirstBad) {
    // stopBitsAfter and portAfter tell how far the applying got: the bad stop bits "3" leave both
    // as they were, while a bad port name lets the stop bits through and holds back only the name.
    const struct {
        const char* stopBits;
        const char* portName;
        bool applied;
        TStopBits stopBitsAfter;
        const char* portAfter;
    } cases[] = {
        {"3", kPort, false, sbOneStopBit, "untouched"},
        {"2", kBadPort, false, sbTwoStopBits, "untouched"},
        {"2", kPort, true, sbTwoStopBits, kPort},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.portName);
        // Each row starts from values that differ from those the good texts give, so a setting
        // that was written can be told from one left alone; the reset also keeps one row's result
        // out of the next.
        port.BaudRate = br110;
        port.Parity.Bits = prOdd;
        port.StopBits = sbOneStopBit;
        port.Port = "untouched";
        const ParsedLineSettings parsed = ParseLineSettings({"19200", "E", c.stopBits, c.portName});
        EXPECT_EQ(ApplyLineSettings(parsed, port), c.applied);
        EXPECT_EQ(port.BaudRate, br19200);
        EXPECT_EQ(port.Parity.Bits, prEven);
        EXPECT_EQ(port.StopBits, c.stopBitsAfter);
        EXPECT_EQ(port.Port, c.portAfter);
        // Applying sets fields only: no call that the port records may come of it.
        EXPECT_TRUE(port.events.empty());
    }
}

}  // namespace
}  // namespace exchange_test
