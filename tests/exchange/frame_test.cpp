// The CRC and the request frames as they go on the wire.

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "exchange_fixture.h"

namespace exchange_test {
namespace {

struct CrcCase {
    const char* name;
    Bytes bytes;
    std::int32_t count;
    std::uint16_t crc;
};

void PrintTo(const CrcCase& c, std::ostream* os) { *os << c.name; }

Bytes Ascii(const std::string& text) { return Bytes(text.begin(), text.end()); }

const CrcCase kCrcCases[] = {
    {"CheckValue", Ascii("123456789"), 9, 0x4B37},
    {"ReadHoldingRegister", {0x01, 0x03, 0x00, 0x00, 0x00, 0x01}, 6, 0x0A84},
    {"WriteSingleRegister", {0x11, 0x06, 0x00, 0x01, 0x00, 0x03}, 6, 0x9B9A},
    {"ExceptionReply", {0x11, 0x83, 0x02}, 3, 0x34C1},
    {"ArchiveBlockRequest", {0x01, 0x43, 0x00, 0x01}, 4, 0xCC31},
    {"CountShorterThanBuffer", Ascii("123456789xyz"), 9, 0x4B37},
    {"CountZero", Ascii("123456789"), 0, 0xFFFF},
    {"CountNegative", Ascii("123456789"), -1, 0xFFFF},
    {"CountMostNegative", Ascii("123456789"), INT32_MIN, 0xFFFF},
};

class Crc16Test : public ::testing::TestWithParam<CrcCase> {};

TEST_P(Crc16Test, MatchesTheVector) {
    const CrcCase& c = GetParam();
    EXPECT_EQ(Crc16(c.count, c.bytes.data()), c.crc);
    // The reference used to build replies elsewhere must agree as well.
    if (c.count >= 0) {
        EXPECT_EQ(ReferenceCrc(std::span(c.bytes).first(static_cast<std::size_t>(c.count))), c.crc);
    }
}

INSTANTIATE_TEST_SUITE_P(Vectors, Crc16Test, ::testing::ValuesIn(kCrcCases),
                         [](const auto& info) { return std::string(info.param.name); });

// What one request writes. Functions that expect a reply get a good one,
// so each row ends after one attempt.
struct FrameCase {
    const char* name;
    std::int32_t deviceIndex = 0;
    std::uint8_t function = 0;
    std::int32_t dataLength = 0;
    // The caller's data; nullopt passes a null pointer.
    std::optional<Bytes> data = std::nullopt;
    Bytes frame;
    // The device's answer; none for the functions that expect no reply.
    Bytes reply = {};
};

void PrintTo(const FrameCase& c, std::ostream* os) { *os << c.name; }

// Data the exchange must never copy: the clock frame ignores the caller's data.
const Bytes kPoison7(7, 0xEE);
const Bytes kPoison3(3, 0xEE);

const FrameCase kFrameCases[] = {
    {.name = "ArchiveBlock",
     .function = 0x43,
     .dataLength = 2,
     .data = Bytes{0x00, 0x01},
     .frame = {0x01, 0x43, 0x00, 0x01, 0x31, 0xCC},
     .reply = WithCrc({0x01, 0x43, 0x00})},
    {.name = "NoDataIsFourBytes",
     .function = 0x03,
     .frame = {0x01, 0x03, 0x40, 0x21},
     .reply = WithCrc({0x01, 0x03, 0x00})},
    {.name = "LastDeviceAddress31",
     .deviceIndex = 30,
     .function = 0x03,
     .dataLength = 4,
     .data = Bytes{0x00, 0x00, 0x00, 0x01},
     .frame = {0x1F, 0x03, 0x00, 0x00, 0x00, 0x01, 0x87, 0xB4},
     .reply = WithCrc({0x1F, 0x03, 0x00})},
    // The address is the low byte of index + 1, whatever index a caller passes.
    {.name = "AddressIsLowByteOfLargestIndex",
     .deviceIndex = INT32_MAX,
     .function = 0x03,
     .frame = WithCrc({0x00, 0x03}),
     .reply = WithCrc({0x00, 0x03, 0x00})},
    {.name = "LargestFrameFillsWorkingBuffer",
     .function = 0x03,
     .dataLength = 2996,
     .data = Bytes(2996, 0x5A),
     .frame = WithCrc(Concat({{0x01, 0x03}, Bytes(2996, 0x5A)})),
     .reply = WithCrc({0x01, 0x03, 0x00})},

    // The clock frame: broadcast address, the clock (second, minute, hour,
    // day, month) in the data area; the caller's data is never read.
    {.name = "ClockFiveBytes",
     .deviceIndex = 4,
     .function = 0x46,
     .dataLength = 5,
     .frame = {0x00, 0x46, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x35, 0x63}},
    {.name = "ClockSevenBytesRestZero",
     .deviceIndex = 4,
     .function = 0x46,
     .dataLength = 7,
     .data = kPoison7,
     .frame = {0x00, 0x46, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x00, 0x00, 0x57, 0x79}},
    {.name = "ClockThreeBytesFirstThree",
     .deviceIndex = 4,
     .function = 0x46,
     .dataLength = 3,
     .data = kPoison3,
     .frame = {0x00, 0x46, 0x07, 0x08, 0x09, 0x47, 0x4F}},
    {.name = "ClockNoDataOwnAddress", .function = 0x46, .frame = {0x01, 0x46, 0x81, 0xD2}},

    {.name = "NoReplyFunction69", .function = 0x45, .frame = {0x01, 0x45, 0xC1, 0xD3}},
    {.name = "NoReplyFunction69WithData",
     .function = 0x45,
     .dataLength = 1,
     .data = Bytes{0x12},
     .frame = {0x01, 0x45, 0x12, 0x92, 0x9D}},
};

class FrameTest : public ExchangeFixture, public ::testing::WithParamInterface<FrameCase> {};

TEST_P(FrameTest, WritesTheFrame) {
    const FrameCase& c = GetParam();
    clock.SetNow({.second = 7, .minute = 8, .hour = 9, .day = 10, .month = 11});
    port.connected = true;
    if (!c.reply.empty()) port.replies.push_back(c.reply);
    std::array<std::uint8_t, 133> reply{};

    const std::int32_t result = exchange.Request(c.deviceIndex, c.function, c.dataLength,
                                                 c.data ? c.data->data() : nullptr, reply);

    EXPECT_EQ(result, 0);
    ASSERT_EQ(port.frames.size(), 1u);
    EXPECT_EQ(port.frames[0], c.frame);
    EXPECT_EQ(exchange.DataLength, c.dataLength);
    EXPECT_EQ(exchange.FrameLength, static_cast<std::int32_t>(c.frame.size()));
    if (c.reply.empty()) {
        // Functions 69 and 70 have no reply: nothing is read.
        EXPECT_EQ(port.events, (std::vector<std::string>{"ClearBuffer", "Write"}));
    }
    EXPECT_TRUE(messages.Shown().empty());
}

INSTANTIATE_TEST_SUITE_P(Requests, FrameTest, ::testing::ValuesIn(kFrameCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Requests refused before anything reaches the port.
enum class PortState { Open, Closed };

struct RefusedCase {
    const char* name;
    std::uint8_t function;
    std::int32_t dataLength;
    PortState port;
    std::int32_t result;
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

const RefusedCase kRefusedCases[] = {
    {"UnknownFunction16PortOpen", 16, 2, PortState::Open, 1},
    {"UnknownFunction16PortClosed", 16, 2, PortState::Closed, 1},
    {"UnknownFunction0", 0, 2, PortState::Open, 1},
    {"ExceptionBitFunction", 0xC3, 2, PortState::Open, 1},
    {"PortClosed", 0x43, 2, PortState::Closed, 256},
    {"ClockPortClosed", 0x46, 5, PortState::Closed, 256},
    // A frame that would not fit the 3000-byte working buffer, or a
    // negative length, is refused like an unknown function.
    {"DataTooLongForWorkingBuffer", 0x03, 2997, PortState::Open, 1},
    {"NegativeDataLength", 0x03, -1, PortState::Open, 1},
};

class RefusedRequestTest : public ExchangeFixture,
                           public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedRequestTest, TouchesNothing) {
    const RefusedCase& c = GetParam();
    port.connected = c.port == PortState::Open;
    const Bytes data(3000, 0x11);
    std::array<std::uint8_t, 133> reply{};

    EXPECT_EQ(exchange.Request(0, c.function, c.dataLength, data.data(), reply), c.result);

    EXPECT_TRUE(port.events.empty());
    EXPECT_TRUE(messages.Shown().empty());
    EXPECT_EQ(closeRequests, 0);
    EXPECT_EQ(clock.ElapsedUs(), 0);
}

INSTANTIATE_TEST_SUITE_P(Requests, RefusedRequestTest, ::testing::ValuesIn(kRefusedCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace exchange_test
