// What each exchange result code tells the user.

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "exchange_fixture.h"

namespace exchange_test {
namespace {

// deviceIndex counts from zero and the text from one, so index 30 reads "устройство 31". Codes
// without a text of their own appear in upper-case hex, at least two digits wide: 1 as 01, 33 as
// 21, 300 as 12C.
struct MessageCase {
    const char* name;
    std::int32_t deviceIndex;
    std::int32_t code;
    const char* portName;
    const char* text;  // nullptr: no box
    const char* caption;
    MessageIcon icon;
};

void PrintTo(const MessageCase& c, std::ostream* os) { *os << c.name; }

const char* const kWarning = "Предупреждение";
const char* const kError = "Ошибка";
constexpr MessageIcon kWarn = MessageIcon::Warning;
constexpr MessageIcon kStop = MessageIcon::Error;

// The rows for 132 to 135 pass index 7, yet their texts name neither device nor port. Texts are
// compared whole, blanks included, such as the one that ends the text for 128.
const MessageCase kMessageCases[] = {
    {"Success", 0, 0, "COM1", nullptr, nullptr, kWarn},
    {"UnknownFunction", 0, 1, "COM1", "устройство 1 COM1 ошибка обмена 01", kWarning, kWarn},
    {"DeviceCode2", 0, 2, "COM1", "устройство 1 COM1 ошибка обмена 02", kWarning, kWarn},
    {"Busy", 0, 6, "COM1", "устройство 1 COM1 Идет запись базы данных. Ждите.", kWarning, kWarn},
    {"DeviceCode33", 0, 33, "COM1", "устройство 1 COM1 ошибка обмена 21", kWarning, kWarn},
    {"ReceiveError", 0, 128, "COM1", "устройство 1 COM1 ошибка приема данных ", kWarning, kWarn},
    {"Incomplete", 0, 129, "COM1", "устройство 1 COM1 тайм-аут приема данных", kWarning, kWarn},
    {"NoReply", 0, 130, "COM1", "устройство 1 COM1 не отвечает на запрос", kWarning, kWarn},
    {"CrcMismatch", 0, 131, "COM1", "устройство 1 COM1 ошибка контрольной суммы", kWarning, kWarn},
    {"PortNotOpened", 7, 132, "COM1", " невозможно открыть последовательный порт ", kWarning,
     kWarn},
    {"PortNotSetUp", 7, 133, "COM1", "вероятно, порт не настроен", kError, kStop},
    {"SetUpFailedAtPowerOff", 7, 134, "COM1", "сбой настройки порта при выключении прибора", kError,
     kStop},
    {"SetUpError", 7, 135, "COM1", "ошибка настройки порта", kError, kStop},
    {"DeviceCode255", 0, 255, "COM1", "устройство 1 COM1 ошибка обмена FF", kWarning, kWarn},
    {"Code300", 0, 300, "COM1", "устройство 1 COM1 ошибка обмена 12C", kWarning, kWarn},
    {"LastDevice", 30, 130, "COM1", "устройство 31 COM1 не отвечает на запрос", kWarning, kWarn},
    {"DevicePath", 4, 131, "/dev/ttyUSB0", "устройство 5 /dev/ttyUSB0 ошибка контрольной суммы",
     kWarning, kWarn},
};

// Takes the parameter through WithParamInterface because ExchangeFixture is already a test class;
// TestWithParam would bring in a second ::testing::Test base.
class ShowExchangeErrorTest : public ExchangeFixture,
                              public ::testing::WithParamInterface<MessageCase> {};

// The port stays closed: the name shown is the text of PortName at the call.
TEST_P(ShowExchangeErrorTest, ShowsItsMessage) {
    const MessageCase& c = GetParam();
    ASSERT_TRUE(SetFixedText(exchange.PortName, c.portName));

    exchange.ShowExchangeError(c.deviceIndex, c.code);

    // A null text must not reach the comparison below: comparing a std::string with a null pointer
    // is undefined.
    if (c.text == nullptr) {
        EXPECT_TRUE(messages.Shown().empty());
    } else {
        // Fatal on failure, since the next line takes element 0.
        ASSERT_EQ(messages.Shown().size(), 1u);
        const ShownMessage& box = messages.Shown()[0];
        EXPECT_EQ(box.kind, ShownMessage::Kind::Box);
        EXPECT_EQ(box.text, c.text);
        EXPECT_EQ(box.caption, c.caption);
        EXPECT_EQ(box.icon, c.icon);
        EXPECT_EQ(box.buttons, MessageButtons::Ok);
    }
    // Only code 256 touches the port.
    EXPECT_EQ(port.events, c.text ? std::vector<std::string>{"Box"} : std::vector<std::string>{});
    EXPECT_EQ(closeRequests, 0);
}

INSTANTIATE_TEST_SUITE_P(Codes, ShowExchangeErrorTest, ::testing::ValuesIn(kMessageCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ExchangeFixture, PortNotOpenClosesThePortBeforeItsMessage) {
    port.connected = true;
    // Starts true so that the test also fails if no message is ever shown.
    bool openWhileShown = true;
    // The callback runs as the message is shown, so it sees whether the port is still open at that
    // moment. It puts "Box" in the port's own event list, which lets one comparison check the
    // order of closing and showing.
    messages.onShow = [&](const ShownMessage&) {
        openWhileShown = port.Connected();
        port.events.push_back("Box");
    };

    exchange.ShowExchangeError(3, 256);

    EXPECT_FALSE(openWhileShown);
    EXPECT_EQ(port.events, (std::vector<std::string>{"Close", "Box"}));
    ASSERT_EQ(messages.Shown().size(), 1u);
    const ShownMessage& box = messages.Shown()[0];
    EXPECT_EQ(box.text, "Не выбран COM-порт.");
    EXPECT_EQ(box.caption, "Ошибка");
    EXPECT_EQ(box.icon, MessageIcon::Error);
    EXPECT_EQ(box.buttons, MessageButtons::Ok);
}

}  // namespace
}  // namespace exchange_test
