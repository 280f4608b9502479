// Opening the port with a line settings value: the four texts take the
// value, the port takes its settings and opens; and the conversions between
// the settings and what the texts, the options and the lists say of them.

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "exchange/line_settings.h"
#include "exchange_fixture.h"

namespace exchange_test {
namespace {

#ifdef _WIN32
const char* const kPort = "COM3";
const char* const kOtherPort = "COM4";
// Differs from kPort only in letter case, so the rows that use it need the name check to be
// case-sensitive.
const char* const kBadPort = "Com3";
#else
const char* const kPort = "/dev/ttyS3";
const char* const kOtherPort = "/dev/ttyUSB1";
// Begins with /dev/ but climbs out of it through "..", so a check of the prefix alone would accept
// it.
const char* const kBadPort = "/dev/../etc/passwd";
#endif

// 5 + 4096 = 4101 characters. The row that uses it expects an empty PortName text, so an overlong
// name is dropped whole and not cut to fit.
const std::string kTooLong = "/dev/" + std::string(4096, 'x');

// What the port holds before: values none of the rows below set.
constexpr TBaudRate kBaudBefore = br110;
constexpr TParityBits kParityBefore = prOdd;
constexpr TStopBits kStopBefore = sbOneStopBit;
const char* const kPortBefore = "untouched";

// The texts and the port's own settings are listed apart because they differ when a name is
// refused: the text then holds the refused name while the port still holds "untouched".
struct OpenCase {
    const char* name;
    LineSettings settings;
    bool openBefore;
    // Also decides the expected connection state: the port must be connected afterwards exactly
    // when this is Opened.
    LineOpening opening;
    // The texts afterwards.
    const char* baudText;
    const char* parityText;
    const char* stopBitsText;
    std::string portName;
    // The port afterwards.
    TBaudRate baud;
    TParityBits parity;
    TStopBits stopBits;
    std::string port;
    // The complete list of port calls in order, so an extra or missing call fails the row as well.
    std::vector<std::string> events;
};

void PrintTo(const OpenCase& c, std::ostream* os) { *os << c.name; }

// Close is expected even in rows where the port was not open before, and a refused name must stop
// the sequence before Open.
const std::vector<std::string> kClosed{"Close"};
const std::vector<std::string> kClosedAndOpened{"Close", "Open"};

const OpenCase kOpenCases[] = {
    {"Defaults",
     {br9600, prNone, sbTwoStopBits, kPort},
     false,
     LineOpening::Opened,
     "9600",
     "N",
     "2",
     kPort,
     br9600,
     prNone,
     sbTwoStopBits,
     kPort,
     kClosedAndOpened},
    {"SixDigitRateEvenParityOneStopBit",
     {br115200, prEven, sbOneStopBit, kPort},
     false,
     LineOpening::Opened,
     "115200",
     "E",
     "1",
     kPort,
     br115200,
     prEven,
     sbOneStopBit,
     kPort,
     kClosedAndOpened},
    {"OddParity",
     {br19200, prOdd, sbTwoStopBits, kOtherPort},
     false,
     LineOpening::Opened,
     "19200",
     "O",
     "2",
     kOtherPort,
     br19200,
     prOdd,
     sbTwoStopBits,
     kOtherPort,
     kClosedAndOpened},
    {"OpenPortIsClosedAndOpenedAgain",
     {br57600, prNone, sbTwoStopBits, kOtherPort},
     true,
     LineOpening::Opened,
     "57600",
     "N",
     "2",
     kOtherPort,
     br57600,
     prNone,
     sbTwoStopBits,
     kOtherPort,
     kClosedAndOpened},
    // The texts keep the value, as after the port command; the port takes
    // every setting before the name.
    {"NameTheBackendRefuses",
     {br19200, prEven, sbTwoStopBits, kBadPort},
     false,
     LineOpening::Refused,
     "19200",
     "E",
     "2",
     kBadPort,
     br19200,
     prEven,
     sbTwoStopBits,
     kPortBefore,
     kClosed},
    {"EmptyName",
     {br19200, prEven, sbTwoStopBits, ""},
     true,
     LineOpening::Refused,
     "19200",
     "E",
     "2",
     "",
     br19200,
     prEven,
     sbTwoStopBits,
     kPortBefore,
     kClosed},
    {"NameTooLongForItsField",
     {br19200, prEven, sbOneStopBit, kTooLong},
     false,
     LineOpening::PortNameTooLong,
     "19200",
     "E",
     "1",
     "",
     br19200,
     prEven,
     sbOneStopBit,
     kPortBefore,
     kClosed},
};

class OpenTest : public ExchangeFixture, public ::testing::WithParamInterface<OpenCase> {
  protected:
    // Every row starts from the same port state. As no row asks for the name "untouched", finding
    // it afterwards shows that the name was never assigned.
    OpenTest() {
        port.BaudRate = kBaudBefore;
        port.Parity.Bits = kParityBefore;
        port.StopBits = kStopBefore;
        port.Port = kPortBefore;
    }
};

TEST_P(OpenTest, TheTextsTakeTheValueAndThePortItsSettings) {
    const OpenCase& c = GetParam();
    // Set directly on the fake port and not through a call, so the recorded events hold only what
    // Open itself does.
    port.connected = c.openBefore;

    EXPECT_EQ(exchange.Open(c.settings), c.opening);

    EXPECT_STREQ(exchange.BaudText, c.baudText);
    EXPECT_STREQ(exchange.ParityText, c.parityText);
    EXPECT_STREQ(exchange.StopBitsText, c.stopBitsText);
    // The expected name is a std::string, so the text is converted and compared by content.
    EXPECT_EQ(std::string(exchange.PortName), c.portName);
    // Checked for refused openings too: in the EmptyName row the rate still goes from br110 to
    // br19200.
    EXPECT_EQ(port.BaudRate, c.baud);
    EXPECT_EQ(port.Parity.Bits, c.parity);
    EXPECT_EQ(port.StopBits, c.stopBits);
    EXPECT_EQ(port.Port, c.port);
    // EmptyName starts with an open port and must end with a closed one, so a refusal does not
    // bring the earlier connection back.
    EXPECT_EQ(port.Connected(), c.opening == LineOpening::Opened);
    EXPECT_EQ(port.events, c.events);
    // A refused or overlong name is told by the return value alone; no message box may appear.
    EXPECT_TRUE(messages.Shown().empty());
}

INSTANTIATE_TEST_SUITE_P(Values, OpenTest, ::testing::ValuesIn(kOpenCases),
                         [](const auto& info) { return std::string(info.param.name); });

// What Open stored is what the texts give back, and what ApplySettings
// reopens the port with, as the port dialog does when it is cancelled.
TEST_F(ExchangeFixture, TheTextsGiveBackTheValueTheyTookAndReopenThePortWithIt) {
    const LineSettings settings{br38400, prOdd, sbOneStopBit, kPort};
    ASSERT_EQ(exchange.Open(settings), LineOpening::Opened);

    // firstBad is None only if none of the texts was found bad, so it is checked along with the
    // settings themselves.
    const ParsedLineSettings stored = exchange.TextSettings();
    EXPECT_EQ(stored.firstBad, LineSetting::None);
    EXPECT_EQ(stored.settings, settings);

    exchange.ClosePort();
    // ApplySettings is given no value, so it has to work from what Open left behind.
    EXPECT_EQ(exchange.ApplySettings(), 0);
    // One entry for each opening: index 0 is from Open, index 1 from ApplySettings.
    ASSERT_EQ(port.opened.size(), 2u);
    EXPECT_EQ(port.opened[1].baudRate, br38400);
    EXPECT_EQ(port.opened[1].parity, prOdd);
    EXPECT_EQ(port.opened[1].stopBits, sbOneStopBit);
    EXPECT_EQ(port.opened[1].port, kPort);
}

// The messages name the port of the value.
TEST_F(ExchangeFixture, TheMessagesNameThePortOpenedWithAValue) {
    ASSERT_EQ(exchange.Open({br9600, prNone, sbTwoStopBits, kOtherPort}), LineOpening::Opened);
    // The first argument is a zero-based device index: 2 appears in the text as device 3.
    exchange.ShowExchangeError(2, ExchangeResult(ExchangeOutcome::NoReply));
    ASSERT_EQ(messages.Shown().size(), 1u);
    EXPECT_EQ(messages.Shown()[0].text,
              "устройство 3 " + std::string(kOtherPort) + " не отвечает на запрос");
}

// A port that raises: reported as ApplySettings reports it, or passed on
// to a caller that words it itself.
TEST_F(ExchangeFixture, APortThatRaisesOnOpeningIsReportedAsLost) {
    port.throwOnOpen = true;

    EXPECT_EQ(exchange.Open({br9600, prNone, sbTwoStopBits, kPort}), LineOpening::NotOpened);

    ExpectPortLostBox(messages);
    // The failed Open is still recorded, and the box has to come before the request to close the
    // main window.
    EXPECT_EQ(port.events, (std::vector<std::string>{"Close", "Open", "Box", "CloseMainWindow"}));
}

TEST_F(ExchangeFixture, APortThatRaisesOnOpeningCanBeLeftToTheCaller) {
    port.throwOnOpen = true;

    // Caught by hand because the message text is checked too; ADD_FAILURE covers the case where
    // nothing is raised.
    try {
        exchange.Open({br9600, prNone, sbTwoStopBits, kPort}, PortErrors::Raise);
        ADD_FAILURE() << "no exception";
    } catch (const EComPort& e) {
        EXPECT_EQ(e.Message(), "Открытие порта " + std::string(kPort) + ": порт занят");
    }

    EXPECT_TRUE(messages.Shown().empty());
    // With PortErrors::Raise the exchange neither shows a box nor asks for the main window to
    // close; both are left to the caller.
    EXPECT_EQ(closeRequests, 0);
    EXPECT_FALSE(port.Connected());
    // The texts were taken before the port was tried.
    EXPECT_STREQ(exchange.PortName, kPort);
}

TEST_F(ExchangeFixture, APortThatRaisesOnClosingCanBeLeftToTheCaller) {
    port.connected = true;
    port.throwOnClose = true;

    EXPECT_THROW(exchange.Open({br9600, prNone, sbTwoStopBits, kPort}, PortErrors::Raise),
                 EComPort);

    EXPECT_TRUE(messages.Shown().empty());
    // The exception from closing ends the call, so no Open follows on a port that failed to close.
    EXPECT_EQ(port.events, std::vector<std::string>{"Close"});
}

// The conversions, each way.
struct RateCase {
    long bitsPerSecond;
    // Empty for a number that has no rate in the table.
    std::optional<TBaudRate> rate;
};

TEST(LineSettingValues, RatesAreThoseOfTheTable) {
    // The match is exact: 9601 is not rounded to 9600, -9600 does not lose its sign, and 128000 is
    // not lowered to 115200.
    const RateCase cases[] = {{110, br110}, {9600, br9600}, {56000, br56000}, {115200, br115200},
                              {0, {}},      {128000, {}},   {9601, {}},       {-9600, {}}};
    for (const RateCase& c : cases) {
        SCOPED_TRACE(c.bitsPerSecond);
        EXPECT_EQ(BaudRateOf(c.bitsPerSecond), c.rate);
        // Only a rate from the table can be turned back into text, and dereferencing an empty
        // optional would be undefined.
        if (c.rate) {
            EXPECT_EQ(TextOf(*c.rate), std::to_string(c.bitsPerSecond));
        }
    }
}

TEST(LineSettingValues, ParityAndStopBitsEachWay) {
    EXPECT_EQ(ParityOf('N'), prNone);
    EXPECT_EQ(ParityOf('O'), prOdd);
    EXPECT_EQ(ParityOf('E'), prEven);
    // Letters are case-sensitive: 'E' is even parity, 'e' is nothing.
    EXPECT_EQ(ParityOf('e'), std::nullopt);
    // This is what the first character of an empty C string reads as, and it gives no parity
    // instead of a default.
    EXPECT_EQ(ParityOf('\0'), std::nullopt);
    EXPECT_EQ(TextOf(prNone), "N");
    EXPECT_EQ(TextOf(prOdd), "O");
    EXPECT_EQ(TextOf(prEven), "E");

    EXPECT_EQ(StopBitsOf(1), sbOneStopBit);
    EXPECT_EQ(StopBitsOf(2), sbTwoStopBits);
    EXPECT_EQ(StopBitsOf(0), std::nullopt);
    EXPECT_EQ(StopBitsOf(3), std::nullopt);
    EXPECT_EQ(TextOf(sbOneStopBit), "1");
    EXPECT_EQ(TextOf(sbTwoStopBits), "2");
}

TEST(LineSettingValues, AllThreeWithAPortNameOrNone) {
    EXPECT_EQ(LineSettingsOf(19200, 'E', 1, kPort),
              (LineSettings{br19200, prEven, sbOneStopBit, kPort}));
    // From here each call spoils one of the three values and keeps the other two good, so each is
    // shown to be enough to refuse the whole.
    EXPECT_EQ(LineSettingsOf(19201, 'E', 1, kPort), std::nullopt);
    EXPECT_EQ(LineSettingsOf(19200, 'X', 1, kPort), std::nullopt);
    EXPECT_EQ(LineSettingsOf(19200, 'E', 3, kPort), std::nullopt);
    // The name is the backend's to judge, when the port is opened.
    EXPECT_EQ(LineSettingsOf(9600, 'N', 2, kBadPort)->portName, kBadPort);
}

TEST(LineSettingValues, ReadingASettingsText) {
    EXPECT_EQ(ReadSettingNumber("9600"), 9600);
    // Leading white space is skipped and reading stops at the first character that is not a digit.
    EXPECT_EQ(ReadSettingNumber(" 19200x"), 19200);
    EXPECT_EQ(ReadSettingNumber("\t2"), 2);
    // No number reads as 0, which neither BaudRateOf nor StopBitsOf accepts, so an empty text
    // cannot pass for a setting.
    EXPECT_EQ(ReadSettingNumber(""), 0);
    EXPECT_EQ(ReadSettingNumber("fast"), 0);
}

// A value can only fail on its port name.
TEST(LineSettingValues, CheckingAValueLooksAtItsPortName) {
    // The rate, parity and stop bits are enumerators and stay the same in all three calls; only
    // the name changes the answer.
    EXPECT_EQ(CheckLineSettings({br9600, prNone, sbTwoStopBits, kPort}).firstBad,
              LineSetting::None);
    EXPECT_EQ(CheckLineSettings({br9600, prNone, sbTwoStopBits, kBadPort}).firstBad,
              LineSetting::PortName);
    EXPECT_EQ(CheckLineSettings({br9600, prNone, sbTwoStopBits, ""}).firstBad,
              LineSetting::PortName);
}

}  // namespace
}  // namespace exchange_test
