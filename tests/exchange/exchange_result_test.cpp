// The exchange's outcomes as a type: each outcome with its plain result code
// and the message the user is shown for it, in one table; and a request's
// typed result, which tells a device's exception code from the exchange's
// own codes that share its numbers.

#include "exchange/exchange_result.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "exchange_fixture.h"

namespace exchange_test {
namespace {

using Outcome = ExchangeOutcome;

constexpr MessageIcon kWarn = MessageIcon::Warning;
constexpr MessageIcon kStop = MessageIcon::Error;
const char* const kWarning = "Предупреждение";
const char* const kError = "Ошибка";

struct ResultCase {
    const char* name;
    ExchangeResult result;
    std::int32_t code;
    // For device index 0 on COM1; empty: no box.
    const char* text;
    const char* caption;
    MessageIcon icon;
};

void PrintTo(const ResultCase& c, std::ostream* os) { *os << c.name; }

const ResultCase kResultCases[] = {
    {"Ok", ExchangeResult(Outcome::Ok), 0, "", "", kWarn},
    {"UnknownFunction", ExchangeResult(Outcome::UnknownFunction), 1,
     "устройство 1 COM1 ошибка обмена 01", kWarning, kWarn},
    {"DeviceCode1", ExchangeResult::FromDevice(1), 1, "устройство 1 COM1 ошибка обмена 01",
     kWarning, kWarn},
    {"DeviceCode2", ExchangeResult::FromDevice(2), 2, "устройство 1 COM1 ошибка обмена 02",
     kWarning, kWarn},
    {"DeviceBusy", ExchangeResult::FromDevice(6), 6,
     "устройство 1 COM1 Идет запись базы данных. Ждите.", kWarning, kWarn},
    {"DeviceCode33", ExchangeResult::FromDevice(33), 33, "устройство 1 COM1 ошибка обмена 21",
     kWarning, kWarn},
    {"BadReply", ExchangeResult(Outcome::BadReply), 128, "устройство 1 COM1 ошибка приема данных ",
     kWarning, kWarn},
    {"DeviceCode128", ExchangeResult::FromDevice(128), 128,
     "устройство 1 COM1 ошибка приема данных ", kWarning, kWarn},
    {"Incomplete", ExchangeResult(Outcome::Incomplete), 129,
     "устройство 1 COM1 тайм-аут приема данных", kWarning, kWarn},
    {"NoReply", ExchangeResult(Outcome::NoReply), 130, "устройство 1 COM1 не отвечает на запрос",
     kWarning, kWarn},
    {"BadCrc", ExchangeResult(Outcome::BadCrc), 131, "устройство 1 COM1 ошибка контрольной суммы",
     kWarning, kWarn},
    {"PortNotOpened", ExchangeResult(Outcome::PortNotOpened), 132,
     " невозможно открыть последовательный порт ", kWarning, kWarn},
    {"DeviceCode133", ExchangeResult::FromDevice(133), 133, "вероятно, порт не настроен", kError,
     kStop},
    {"DeviceCode134", ExchangeResult::FromDevice(134), 134,
     "сбой настройки порта при выключении прибора", kError, kStop},
    {"DeviceCode135", ExchangeResult::FromDevice(135), 135, "ошибка настройки порта", kError,
     kStop},
    {"DeviceCode255", ExchangeResult::FromDevice(255), 255, "устройство 1 COM1 ошибка обмена FF",
     kWarning, kWarn},
    {"PortClosed", ExchangeResult(Outcome::PortClosed), 256, "Не выбран COM-порт.", kError, kStop},
};

class ExchangeResultTable : public ::testing::TestWithParam<ResultCase> {};

// The result, its code and its message agree, whichever way the message is
// asked for.
TEST_P(ExchangeResultTable, HasItsCodeAndMessage) {
    const ResultCase& c = GetParam();
    EXPECT_EQ(c.result.Code(), c.code);
    EXPECT_EQ(c.result.Ok(), c.code == 0);
    for (const ExchangeMessage& message :
         {ExchangeErrorMessage(0, c.result, "COM1"), ExchangeErrorMessage(0, c.code, "COM1")}) {
        EXPECT_EQ(message.text, c.text);
        EXPECT_EQ(message.caption, c.caption);
        EXPECT_EQ(message.icon, c.icon);
    }
}

INSTANTIATE_TEST_SUITE_P(Results, ExchangeResultTable, ::testing::ValuesIn(kResultCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Every outcome with a code of its own has exactly one row, so that the
// code of an outcome and the message of a code are read from the same row.
TEST(ExchangeCodes, EachOutcomeHasOneRowAndEachCodeOneMeaning) {
    for (const Outcome outcome :
         {Outcome::Ok, Outcome::UnknownFunction, Outcome::BadReply, Outcome::Incomplete,
          Outcome::NoReply, Outcome::BadCrc, Outcome::PortNotOpened, Outcome::PortClosed}) {
        int rows = 0;
        for (const exchange_codes::Row& row : exchange_codes::kTable) {
            if (row.outcome == outcome) {
                ++rows;
                EXPECT_EQ(ExchangeResult(outcome).Code(), row.code);
            }
        }
        EXPECT_EQ(rows, 1) << static_cast<int>(outcome);
    }
    for (const exchange_codes::Row& row : exchange_codes::kTable) {
        EXPECT_EQ(&exchange_codes::RowOf(row.code), &row) << row.code;
    }
}

// The plain codes by name are those of the table.
static_assert(kResultOk == 0 && kResultUnknownFunction == 1 && kResultBadReply == 128 &&
              kResultIncomplete == 129 && kResultNoReply == 130 && kResultCrc == 131 &&
              kResultPortNotOpened == 132 && kResultPortClosed == 256);

TEST(ExchangeResultTest, ADeviceCodeIsNotTheExchangesOwnCodeOfTheSameNumber) {
    EXPECT_EQ(ExchangeResult::FromDevice(1).Code(),
              ExchangeResult(Outcome::UnknownFunction).Code());
    EXPECT_NE(ExchangeResult::FromDevice(1), ExchangeResult(Outcome::UnknownFunction));
    EXPECT_NE(ExchangeResult::FromDevice(130), ExchangeResult(Outcome::NoReply));
    EXPECT_EQ(ExchangeResult::FromDevice(6), ExchangeResult::FromDevice(6));
    EXPECT_NE(ExchangeResult::FromDevice(6), ExchangeResult::FromDevice(7));
}

// The same code 1 from the request's two sources: a function the exchange
// does not send, and a device's exception reply.
TEST_F(ExchangeFixture, ARequestsResultTellsAnUnknownFunctionFromADevicesCode) {
    port.connected = true;
    std::uint8_t reply[kMaxReplyLength] = {};
    const std::uint8_t data[2] = {0x00, 0x01};

    EXPECT_EQ(exchange.Transact(0, 0x10, 2, data, reply), ExchangeResult(Outcome::UnknownFunction));
    EXPECT_TRUE(port.frames.empty());

    port.replies = {WithCrc({0x01, 0xC3, 0x01})};
    const ExchangeResult fromDevice = exchange.Transact(0, 0x43, 2, data, reply);
    EXPECT_EQ(fromDevice, ExchangeResult::FromDevice(1));
    EXPECT_EQ(fromDevice.Outcome(), Outcome::DeviceException);
    EXPECT_EQ(fromDevice.Code(), 1);
    EXPECT_EQ(port.frames.size(), 1u);
}

struct TransactCase {
    const char* name;
    bool connected;
    Bytes reply;
    ExchangeResult result;
};

void PrintTo(const TransactCase& c, std::ostream* os) { *os << c.name; }

const TransactCase kTransactCases[] = {
    {"Whole", true, WithCrc({0x01, 0x43, 0x02, 0xAA, 0xBB}), ExchangeResult(Outcome::Ok)},
    {"Busy", true, WithCrc({0x01, 0xC3, 0x06}), ExchangeResult::FromDevice(6)},
    {"DeviceSends130", true, WithCrc({0x01, 0xC3, 0x82}), ExchangeResult::FromDevice(130)},
    {"ForeignFunction", true, WithCrc({0x01, 0x03, 0x02, 0xAA, 0xBB}),
     ExchangeResult(Outcome::BadReply)},
    {"Silence", true, {}, ExchangeResult(Outcome::NoReply)},
    {"HeadOnly", true, {0x01, 0x43, 0x02}, ExchangeResult(Outcome::NoReply)},
    {"PartOfTheRest", true, {0x01, 0x43, 0x02, 0xAA}, ExchangeResult(Outcome::Incomplete)},
    {"WrongCrc", true, Flipped(WithCrc({0x01, 0x43, 0x02, 0xAA, 0xBB}), 5),
     ExchangeResult(Outcome::BadCrc)},
    {"PortClosed", false, {}, ExchangeResult(Outcome::PortClosed)},
};

class TransactTest : public ExchangeFixture, public ::testing::WithParamInterface<TransactCase> {};

// Request gives the code of what Transact gives, for the same line.
TEST_P(TransactTest, GivesTheOutcomeWhoseCodeRequestReturns) {
    const TransactCase& c = GetParam();
    port.connected = c.connected;
    exchange.Repeats1 = 1;
    exchange.Repeats2 = 1;
    std::uint8_t reply[kMaxReplyLength] = {};
    const std::uint8_t data[2] = {0x00, 0x01};

    port.replies = {c.reply};
    EXPECT_EQ(exchange.Transact(0, 0x43, 2, data, reply), c.result);
    port.replies = {c.reply};
    EXPECT_EQ(exchange.Request(0, 0x43, 2, data, reply), c.result.Code());
}

INSTANTIATE_TEST_SUITE_P(Lines, TransactTest, ::testing::ValuesIn(kTransactCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace exchange_test
