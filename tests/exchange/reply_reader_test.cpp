// The one reply reader of requests and of the scan: how each reply is told
// apart, what it reads of the line and what it leaves there.

#include "exchange/reply_reader.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "exchange_fixture.h"

namespace exchange_test {
namespace {

// Device 3's reply to function 67 with `count` data bytes.
Bytes BlockReply(std::uint8_t address, std::uint8_t count) {
    // The reply is count + 5 bytes long: address, function and count, then the data, then two
    // checksum bytes. A count of 4 gives the 9 bytes of kGood.
    Bytes reply{address, 0x43, count};
    for (int i = 0; i < count; ++i) reply.push_back(static_cast<std::uint8_t>(i));
    return WithCrc(reply);
}
const Bytes kGood = BlockReply(3, 4);  // 9 bytes

// Without an address in the rules the reader takes a reply from any device, as the row with device
// 2's reply shows.
const ReplyRules kAnyAddress{.function = 0x43, .requestLength = 6};
const ReplyRules kDevice3{.function = 0x43, .requestLength = 6, .address = 3};
// With an expected reply the count byte must match too: a reply with 5 data bytes where 4 are
// expected is refused from its head alone.
const ReplyRules kExpected{
    .function = 0x43, .requestLength = 6, .address = 3, .expected = ExpectedReply{3, 0x43, 4}};

struct ReaderCase {
    const char* name;
    ReplyRules rules;
    Bytes line;
    ReplyClass kind;
    // The length the head announces, not the number of bytes that came: ShortRest has 5 bytes on
    // the line and still expects 9. It stays 0 when the head itself is incomplete.
    std::int32_t length;
    std::vector<std::int32_t> reads;  // the counts asked of the line
    std::uint8_t exceptionCode = 0;
    // How much of the rest came when it was cut short: 5 bytes on the line less the 3 of the head
    // make 2.
    std::int32_t restReceived = 0;
    // The room given to the reader. With 8 bytes for a 9-byte reply it must stop after the head,
    // before the rest could overrun the buffer.
    std::size_t buffer = kMaxReplyLength;
};

void PrintTo(const ReaderCase& c, std::ostream* os) { *os << c.name; }

// The rows also fix which check wins: a foreign address is reported even when the exception bit is
// set, and a count byte of 6 then gives a length of 11 as for a normal reply.
const ReaderCase kCases[] = {
    {"Silence", kAnyAddress, {}, ReplyClass::Silence, 0, {3}},
    {"ShortHead", kAnyAddress, {0x03, 0x43}, ReplyClass::ShortHead, 0, {3}},
    {"Whole", kExpected, kGood, ReplyClass::Whole, 9, {3, 6}},
    {"BadCrc", kAnyAddress, Flipped(kGood, 8), ReplyClass::BadCrc, 9, {3, 6}},
    {"NoRest", kAnyAddress, {0x03, 0x43, 0x04}, ReplyClass::ShortRest, 9, {3, 6}},
    {"ShortRest",
     kAnyAddress,
     Bytes(kGood.begin(), kGood.begin() + 5),
     ReplyClass::ShortRest,
     9,
     {3, 6},
     0,
     2},
    // Its checksum stays on the line for the caller to take or leave.
    {"Exception", kExpected, WithCrc({0x03, 0xC3, 0x06}), ReplyClass::Exception, 5, {3}, 6},
    {"ExceptionCodeZeroIsANormalReply",
     kAnyAddress,
     WithCrc({0x03, 0xC3, 0x00}),
     ReplyClass::Whole,
     5,
     {3, 2}},
    {"ExceptionCodeZeroIsNotTheExpectedReply",
     kExpected,
     WithCrc({0x03, 0xC3, 0x00}),
     ReplyClass::ForeignFunction,
     5,
     {3}},
    {"AddressNotComparedWithoutRule", kAnyAddress, BlockReply(2, 4), ReplyClass::Whole, 9, {3, 6}},
    {"ForeignAddress", kDevice3, BlockReply(2, 4), ReplyClass::ForeignAddress, 9, {3}},
    {"ForeignAddressEvenAnException",
     kDevice3,
     {0x02, 0xC3, 0x06},
     ReplyClass::ForeignAddress,
     11,
     {3}},
    {"ForeignFunction",
     kAnyAddress,
     WithCrc({0x03, 0x11, 0x00}),
     ReplyClass::ForeignFunction,
     5,
     {3}},
    {"UnexpectedCount", kExpected, BlockReply(3, 5), ReplyClass::UnexpectedCount, 10, {3}},
    {"TooLongForTheBuffer", kAnyAddress, kGood, ReplyClass::TooLong, 9, {3}, 0, 0, 8},
    {"FixedEightWhateverTheCount",
     {.function = 0x0F, .requestLength = 6},
     WithCrc({0x03, 0x0F, 0x03, 0x00, 0x00, 0x00}),
     ReplyClass::Whole,
     8,
     {3, 5}},
    {"EchoAsLongAsTheRequest",
     {.function = 0x0E, .requestLength = 5},
     WithCrc({0x03, 0x0E, 0x07}),
     ReplyClass::Whole,
     5,
     {3, 2}},
};

class ReplyReaderTest : public ExchangeFixture, public ::testing::WithParamInterface<ReaderCase> {};

TEST_P(ReplyReaderTest, Classifies) {
    const ReaderCase& c = GetParam();
    // The reader only reads, so the test itself makes the write that the scripted reply answers.
    port.replies = {c.line};
    port.Write("", 0);
    std::vector<std::int32_t> reads;
    // Noting each count shows where the reader stopped: {3, 6} is a head and its rest, while a
    // lone {3} means that it judged the reply by its head and left the rest on the line.
    const ReadBytes read = [&](std::uint8_t* buffer, std::int32_t count) {
        reads.push_back(count);
        return port.Read(buffer, count);
    };
    // The size of this vector, not its capacity or a separate argument, tells the reader how much
    // room it has.
    std::vector<std::uint8_t> reply(c.buffer, 0xEE);

    const ReplyReading reading = ReadAndClassifyReply(read, c.rules, reply);

    EXPECT_EQ(reading.kind, c.kind);
    EXPECT_EQ(reading.length, c.length);
    EXPECT_EQ(reading.exceptionCode, c.exceptionCode);
    EXPECT_EQ(reading.restReceived, c.restReceived);
    EXPECT_EQ(reads, c.reads);
    // What came is in the buffer from its first byte, and nothing past it.
    const std::size_t came =
        std::min(c.line.size(), static_cast<std::size_t>(reads.size() == 1 ? 3 : c.length));
    // A single read can have brought 3 bytes at most, two reads at most the announced length;
    // ShortRest compares min(5, 9) = 5 bytes. The second limit keeps the iterators inside a buffer
    // smaller than the reply.
    EXPECT_EQ(Bytes(reply.begin(), reply.begin() + std::min(came, reply.size())),
              Bytes(c.line.begin(), c.line.begin() + std::min(came, reply.size())));
}

INSTANTIATE_TEST_SUITE_P(Replies, ReplyReaderTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace exchange_test
