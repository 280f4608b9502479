// The line settings texts applied to the port, closing the port, and the
// exchange object's settings fields.

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>

#include "exchange_fixture.h"

namespace exchange_test {
namespace {

// What the port holds before ApplySettings: values none of the rows below
// set, so that a setting left alone can be told from one applied.
constexpr TBaudRate kBaudBefore = br110;
constexpr TParityBits kParityBefore = prOdd;
// One stop bit is a valid setting, but the rows ask only for two or for a text that is refused, so
// finding it afterwards means that the stop bits were never applied.
constexpr TStopBits kStopBefore = sbOneStopBit;
const char* const kPortBefore = "untouched";

// A row gives the four texts and the state of the port, then what ApplySettings must return and
// leave behind. The texts are applied in the order baud, parity, stop bits, port name, up to the
// first one refused, and those before it stay applied: "19200" with parity "e" leaves the port at
// br19200 with its old parity, stop bits and name.
struct SettingsCase {
    const char* name;
    const char* baud;
    const char* parity;
    const char* stopBits;
    const char* portName;
    // Whether the port is open when ApplySettings is called. It makes no difference to the calls
    // expected, since the port is closed first in either case.
    bool openBefore;
    std::int32_t result;
    // The port's settings afterwards.
    TBaudRate baudRate;
    TParityBits parityBits;
    TStopBits stopBitsSetting;
    const char* port;
    // The port's calls in order, compared whole, so an extra or a missing call fails the row.
    std::vector<std::string> calls;
};

void PrintTo(const SettingsCase& c, std::ostream* os) { *os << c.name; }

// The calls of a refused row: the port is closed before the texts are judged and is not opened
// again.
const std::vector<std::string> kClosed{"Close"};
const std::vector<std::string> kClosedAndOpened{"Close", "Open"};

// A port is a device path under /dev on Linux, a name with "COM" or "com"
// in it on Windows.
#ifdef _WIN32
const char* const kSerialPath = "COM1";
// The rows below use all four names on both platforms, so each branch has to define every one of
// them.
const char* const kSerialPath2 = "COM2";
const char* const kUsbPath = "COM3";
const char* const kUsbPath2 = "COM4";
#else
const char* const kSerialPath = "/dev/ttyS0";
const char* const kSerialPath2 = "/dev/ttyS1";
const char* const kUsbPath = "/dev/ttyUSB0";
const char* const kUsbPath2 = "/dev/ttyUSB1";
#endif

// The baud text is read as a number with leading blanks skipped and anything after the digits
// ignored: " 9600x" is 9600. "fast" and the empty text give no rate, and 128000 is a number
// without a setting. Parity and stop bits must match exactly. On Linux a path that climbs out of
// /dev through ".." is refused although it begins with /dev.
const SettingsCase kSettingsCases[] = {
    {"DefaultsOnDevicePath", "9600", "N", "2", kSerialPath, false, 0, br9600, prNone, sbTwoStopBits,
     kSerialPath, kClosedAndOpened},
#ifdef _WIN32
    {"LowerCaseWindowsName", "9600", "N", "2", "com4", false, 0, br9600, prNone, sbTwoStopBits,
     "com4", kClosedAndOpened},
    {"MixedCaseWindowsName", "9600", "N", "2", "Com4", false, -1, br9600, prNone, sbTwoStopBits,
     kPortBefore, kClosed},
    {"DevicePathIsNoPortHere", "9600", "N", "2", "/dev/ttyS0", false, -1, br9600, prNone,
     sbTwoStopBits, kPortBefore, kClosed},
#else
    {"WindowsNameIsNoPortHere", "9600", "N", "2", "COM1", false, -1, br9600, prNone, sbTwoStopBits,
     kPortBefore, kClosed},
    {"LowerCaseWindowsName", "9600", "N", "2", "com4", false, -1, br9600, prNone, sbTwoStopBits,
     kPortBefore, kClosed},
    {"PathClimbingOutOfDev", "9600", "N", "2", "/dev/../etc/passwd", false, -1, br9600, prNone,
     sbTwoStopBits, kPortBefore, kClosed},
    {"PathEndingInParent", "9600", "N", "2", "/dev/..", false, -1, br9600, prNone, sbTwoStopBits,
     kPortBefore, kClosed},
#endif
    {"PrinterPort", "9600", "N", "2", "LPT1", false, -1, br9600, prNone, sbTwoStopBits, kPortBefore,
     kClosed},
    {"EmptyPortName", "9600", "N", "2", "", false, -1, br9600, prNone, sbTwoStopBits, kPortBefore,
     kClosed},
    {"UsbAdapterEvenParity", "115200", "E", "2", kUsbPath, false, 0, br115200, prEven,
     sbTwoStopBits, kUsbPath, kClosedAndOpened},
    {"BaudNotInTable", "128000", "N", "2", kSerialPath, false, -1, kBaudBefore, kParityBefore,
     kStopBefore, kPortBefore, kClosed},
    {"BaudEmpty", "", "N", "2", kSerialPath, false, -1, kBaudBefore, kParityBefore, kStopBefore,
     kPortBefore, kClosed},
    {"BaudNotANumber", "fast", "N", "2", kSerialPath, false, -1, kBaudBefore, kParityBefore,
     kStopBefore, kPortBefore, kClosed},
    {"BaudLeadingBlank", " 19200", "N", "2", kSerialPath, false, 0, br19200, prNone, sbTwoStopBits,
     kSerialPath, kClosedAndOpened},
    {"BaudTrailingJunk", "19200x", "N", "2", kSerialPath, false, 0, br19200, prNone, sbTwoStopBits,
     kSerialPath, kClosedAndOpened},
    {"BaudLeadingBlankTrailingJunk", " 9600x", "N", "2", kSerialPath, false, 0, br9600, prNone,
     sbTwoStopBits, kSerialPath, kClosedAndOpened},
    {"ParityLowerCase", "19200", "e", "2", kSerialPath, false, -1, br19200, kParityBefore,
     kStopBefore, kPortBefore, kClosed},
    {"ParityEmpty", "19200", "", "2", kSerialPath, false, -1, br19200, kParityBefore, kStopBefore,
     kPortBefore, kClosed},
    {"StopBitsThree", "19200", "N", "3", kSerialPath, false, -1, br19200, prNone, kStopBefore,
     kPortBefore, kClosed},
    {"StopBitsEmpty", "19200", "N", "", kSerialPath, false, -1, br19200, prNone, kStopBefore,
     kPortBefore, kClosed},
    {"OpenPortClosedThenReopened", "57600", "N", "2", kUsbPath2, true, 0, br57600, prNone,
     sbTwoStopBits, kUsbPath2, kClosedAndOpened},
    {"OpenPortWithBadSettingsStaysClosed", "128000", "N", "2", kSerialPath, true, -1, kBaudBefore,
     kParityBefore, kStopBefore, kPortBefore, kClosed},
};

class SettingsFixture : public ExchangeFixture {
  protected:
    // The port gets its recognisable values before each test, so a test that needs another
    // starting value sets it in its own body.
    SettingsFixture() {
        port.BaudRate = kBaudBefore;
        port.Parity.Bits = kParityBefore;
        port.StopBits = kStopBefore;
        port.Port = kPortBefore;
    }

    // The helper returns void because the ASSERT macros need it; a failed one leaves only this
    // function, and the test goes on. The texts go into fixed arrays with a closing null, so a new
    // row has at most six characters for the baud rate and one each for parity and stop bits.
    void SetTexts(const char* baud, const char* parity, const char* stopBits,
                  const char* portName) {
        ASSERT_TRUE(SetFixedText(exchange.BaudText, baud));
        ASSERT_TRUE(SetFixedText(exchange.ParityText, parity));
        ASSERT_TRUE(SetFixedText(exchange.StopBitsText, stopBits));
        ASSERT_TRUE(SetFixedText(exchange.PortName, portName));
    }
};

class ApplySettingsTest : public SettingsFixture,
                          public ::testing::WithParamInterface<SettingsCase> {};

TEST_P(ApplySettingsTest, AppliesWhatPassed) {
    const SettingsCase& c = GetParam();
    // The state is set directly, not through Open, so the log of calls holds only what
    // ApplySettings does.
    port.connected = c.openBefore;
    SetTexts(c.baud, c.parity, c.stopBits, c.portName);

    EXPECT_EQ(exchange.ApplySettings(), c.result);

    EXPECT_EQ(port.BaudRate, c.baudRate);
    EXPECT_EQ(port.Parity.Bits, c.parityBits);
    EXPECT_EQ(port.StopBits, c.stopBitsSetting);
    EXPECT_EQ(port.Port, c.port);
    EXPECT_EQ(port.events, c.calls);
    // A refused text leaves the port closed even if it was open before: the old connection is not
    // brought back.
    EXPECT_EQ(port.Connected(), c.result == 0);
    if (c.result == 0) {
        // The settings were all in place when the port opened.
        ASSERT_EQ(port.opened.size(), 1u);
        // These values were recorded when the port opened. A setting applied only afterwards would
        // pass the checks above and fail here.
        EXPECT_EQ(port.opened[0].baudRate, c.baudRate);
        EXPECT_EQ(port.opened[0].parity, c.parityBits);
        EXPECT_EQ(port.opened[0].stopBits, c.stopBitsSetting);
        EXPECT_EQ(port.opened[0].port, c.port);
    }
    // A refused text is told by the return value alone; the message box and the request to close
    // the main window are kept for errors the port itself throws.
    EXPECT_TRUE(messages.Shown().empty());
    EXPECT_EQ(closeRequests, 0);
}

INSTANTIATE_TEST_SUITE_P(Texts, ApplySettingsTest, ::testing::ValuesIn(kSettingsCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct BaudCase {
    const char* text;
    TBaudRate rate;
};

void PrintTo(const BaudCase& c, std::ostream* os) { *os << c.text; }

// These are the rates ApplySettings must accept, each with its own setting, so that a swapped pair
// in the mapping shows up.
const BaudCase kBaudCases[] = {
    {"110", br110},       {"300", br300},     {"600", br600},     {"1200", br1200},
    {"2400", br2400},     {"4800", br4800},   {"9600", br9600},   {"14400", br14400},
    {"19200", br19200},   {"38400", br38400}, {"56000", br56000}, {"57600", br57600},
    {"115200", br115200},
};

class BaudRateTest : public SettingsFixture, public ::testing::WithParamInterface<BaudCase> {};

TEST_P(BaudRateTest, MapsToItsSetting) {
    // The port starts at a rate other than the one under test, 110 for the 9600 row and 9600 for
    // the rest, so the check cannot pass on a value that was already there.
    port.BaudRate = GetParam().rate == br9600 ? br110 : br9600;
    SetTexts(GetParam().text, "N", "1", kSerialPath2);

    EXPECT_EQ(exchange.ApplySettings(), 0);

    EXPECT_EQ(port.BaudRate, GetParam().rate);
}

// The texts are bare digits, so the prefix makes names such as Baud9600; test names may hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, BaudRateTest, ::testing::ValuesIn(kBaudCases),
                         [](const auto& info) { return std::string("Baud") + info.param.text; });

// The settings are valid here and the failure comes from the port, so besides the -1 the user gets
// one box and the main window is asked to close.
TEST_F(SettingsFixture, PortThatWillNotOpenIsReportedOnce) {
    port.throwOnOpen = true;
    SetTexts("9600", "N", "2", kSerialPath);

    EXPECT_EQ(exchange.ApplySettings(), -1);

    ExpectPortLostBox(messages);
    EXPECT_EQ(closeRequests, 1);
    EXPECT_FALSE(port.Connected());
    // The order matters as well: the box is shown before the main window is asked to close.
    EXPECT_EQ(port.events, (std::vector<std::string>{"Close", "Open", "Box", "CloseMainWindow"}));
}

// An error while closing is reported but does not stop ApplySettings: it goes on to apply the
// texts, opens the port and returns 0, although the main window has been asked to close.
TEST_F(SettingsFixture, FailedCloseIsReportedAndThePortStillOpens) {
    port.connected = true;
    port.throwOnClose = true;
    SetTexts("19200", "E", "2", kSerialPath);

    EXPECT_EQ(exchange.ApplySettings(), 0);

    ExpectPortLostBox(messages);
    EXPECT_EQ(closeRequests, 1);
    EXPECT_TRUE(port.Connected());
    ASSERT_EQ(port.opened.size(), 1u);
    EXPECT_EQ(port.opened[0].baudRate, br19200);
    EXPECT_EQ(port.opened[0].parity, prEven);
    EXPECT_EQ(port.opened[0].stopBits, sbTwoStopBits);
    EXPECT_EQ(port.opened[0].port, kSerialPath);
    // Box and close request come between Close and Open, so the failure is reported when it
    // happens and not after the new settings are in place.
    EXPECT_EQ(port.events, (std::vector<std::string>{"Close", "Box", "CloseMainWindow", "Open"}));
}

struct ClosePortCase {
    const char* name;
    bool open;
    bool closeThrows;
};

void PrintTo(const ClosePortCase& c, std::ostream* os) { *os << c.name; }

// ClosePort differs from the close inside ApplySettings: an error thrown by the port is swallowed,
// with no box and no close request, and calling it on a closed port is allowed.
class ClosePortTest : public ExchangeFixture,
                      public ::testing::WithParamInterface<ClosePortCase> {};

TEST_P(ClosePortTest, ClosesSilently) {
    port.connected = GetParam().open;
    port.throwOnClose = GetParam().closeThrows;

    EXPECT_NO_THROW(exchange.ClosePort());

    // This holds for the throwing row too: after a failed close the port still counts as closed.
    EXPECT_FALSE(port.Connected());
    EXPECT_TRUE(messages.Shown().empty());
    EXPECT_EQ(closeRequests, 0);
}

INSTANTIATE_TEST_SUITE_P(States, ClosePortTest,
                         ::testing::Values(ClosePortCase{"AlreadyClosed", false, false},
                                           ClosePortCase{"Open", true, false},
                                           ClosePortCase{"CloseFails", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ExchangeFixture, StartsWithItsInitialValuesAndAccessorsCarryThemUnchecked) {
    EXPECT_EQ(exchange.FrameLength, 0);
    EXPECT_EQ(exchange.DataLength, 0);
    EXPECT_EQ(exchange.ReplyLength, 0);
    EXPECT_EQ(exchange.Repeats1, 5);
    EXPECT_EQ(exchange.Repeats2, 10);
    EXPECT_EQ(exchange.GetTxDelay(), 25);
    EXPECT_EQ(exchange.GetRxDelay(), 20);
    EXPECT_STREQ(exchange.BaudText, "9600");
    EXPECT_STREQ(exchange.ParityText, "N");
    EXPECT_STREQ(exchange.StopBitsText, "2");
    // The initial name is the same on both platforms, and on Linux ApplySettings refuses it, so a
    // device path has to be set there first.
    EXPECT_STREQ(exchange.PortName, "COM1");
    // Seven characters hold the longest rate, "115200", and its closing null; the two arrays below
    // hold one letter or digit and a null.
    EXPECT_EQ(sizeof exchange.BaudText, 7u);
    EXPECT_EQ(sizeof exchange.ParityText, 2u);
    EXPECT_EQ(sizeof exchange.StopBitsText, 2u);

    // The setters store what they are given without a range check, even zero repeats or a negative
    // delay, so whoever calls them must keep the values sensible.
    exchange.SetRepeats1(1);
    exchange.SetRepeats2(0);
    exchange.SetTxDelay(-5);
    exchange.SetRxDelay(100000);
    EXPECT_EQ(exchange.Repeats1, 1);
    EXPECT_EQ(exchange.Repeats2, 0);
    EXPECT_EQ(exchange.GetTxDelay(), -5);
    EXPECT_EQ(exchange.TxDelay, -5);
    EXPECT_EQ(exchange.GetRxDelay(), 100000);
    EXPECT_EQ(exchange.RxDelay, 100000);
    // Neither creating the exchange object nor changing its fields opens the port.
    EXPECT_FALSE(port.Connected());
}

}  // namespace
}  // namespace exchange_test
