// The request frame as a value, built from its arguments alone: the bytes
// on the wire, with a checksum from the independent reference.

#include "exchange/request_frame.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "exchange_fixture.h"

namespace exchange_test {
namespace {

struct RequestFrameCase {
    const char* name;
    std::int32_t deviceIndex = 0;
    std::uint8_t function = 0x43;
    std::int32_t dataLength = 0;
    std::optional<Bytes> data{};   // nothing: the builder must not read it
    std::optional<Bytes> frame{};  // nothing: refused
};

void PrintTo(const RequestFrameCase& c, std::ostream* os) { *os << c.name; }

const RequestFrameCase kCases[] = {
    {.name = "ArchiveBlock",
     .dataLength = 2,
     .data = Bytes{0x00, 0x01},
     .frame = Bytes{0x01, 0x43, 0x00, 0x01, 0x31, 0xCC}},
    {.name = "NoData", .deviceIndex = 2, .function = 0x03, .frame = WithCrc({0x03, 0x03})},
    {.name = "LastAddress",
     .deviceIndex = 30,
     .function = 0x64,
     .dataLength = 1,
     .data = Bytes{0xFF},
     .frame = WithCrc({0x1F, 0x64, 0xFF})},
    // The clock broadcast: address 0, second, minute, hour, day, month.
    {.name = "ClockFiveBytes",
     .deviceIndex = 4,
     .function = 0x46,
     .dataLength = 5,
     .frame = WithCrc({0x00, 0x46, 7, 8, 9, 10, 11})},
    {.name = "ClockLongerIsZeroFilled",
     .function = 0x46,
     .dataLength = 7,
     .frame = WithCrc({0x00, 0x46, 7, 8, 9, 10, 11, 0, 0})},
    {.name = "ClockShorterIsCut",
     .function = 0x46,
     .dataLength = 2,
     .frame = WithCrc({0x00, 0x46, 7, 8})},
    {.name = "ClockWithoutDataIsAnOrdinaryFrame",
     .deviceIndex = 1,
     .function = 0x46,
     .frame = WithCrc({0x02, 0x46})},
    {.name = "FunctionNotAllowed", .function = 0x10, .dataLength = 1, .data = Bytes{0x00}},
    {.name = "ExceptionBitNotAllowed", .function = 0xC3},
    {.name = "NegativeLength", .dataLength = -1},
};

class RequestFrameTest : public ::testing::TestWithParam<RequestFrameCase> {};

TEST_P(RequestFrameTest, Builds) {
    const RequestFrameCase& c = GetParam();
    TestClock clock;
    clock.SetNow({.second = 7, .minute = 8, .hour = 9, .day = 10, .month = 11});

    const auto frame = BuildRequestFrame(c.deviceIndex, c.function, c.dataLength,
                                         c.data ? c.data->data() : nullptr, clock);

    ASSERT_EQ(frame.has_value(), c.frame.has_value());
    if (!frame) return;
    EXPECT_EQ(frame->bytes, *c.frame);
    EXPECT_EQ(frame->DataLength(), c.dataLength);
    EXPECT_EQ(frame->Function(), c.function);
}

INSTANTIATE_TEST_SUITE_P(Frames, RequestFrameTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// BuildFrame keeps taking its lengths from the exchange, which the caller
// sets first, and leaves them as they were.
TEST_F(ExchangeFixture, BuildFrameTakesTheLengthsTheCallerSet) {
    exchange.DataLength = 2;
    exchange.FrameLength = 6;
    const std::uint8_t data[2] = {0x00, 0x01};
    std::uint8_t frame[8] = {0, 0, 0, 0, 0, 0, 0xEE, 0xEE};

    EXPECT_EQ(exchange.BuildFrame(0, 0x43, data, frame), 0);

    EXPECT_EQ(Bytes(frame, frame + 8), (Bytes{0x01, 0x43, 0x00, 0x01, 0x31, 0xCC, 0xEE, 0xEE}));
    EXPECT_EQ(exchange.BuildFrame(0, 0x10, data, frame), 1);
    EXPECT_EQ(exchange.DataLength, 2);
    EXPECT_EQ(exchange.FrameLength, 6);
}

}  // namespace
}  // namespace exchange_test
