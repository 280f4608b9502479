// A request that names the reply it will take: whatever else comes, with a
// sound CRC or not, is a failed attempt, repeated within the stage-1
// budget and ended with code 128. Without the expectation a request keeps
// taking any reply whose function and CRC match.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "exchange_fixture.h"

namespace exchange_test {
namespace {

Bytes BlockReply(std::uint8_t address) {
    return WithCrc(Concat({{address, 0x43, 0x80}, Bytes(128, 0x5C)}));
}

const Bytes kBlock = BlockReply(0x01);
const Bytes kExceptionCodeZero = WithCrc({0x01, 0xC3, 0x00});
const Bytes kShortCount = WithCrc({0x01, 0x43, 0x02, 0xAA, 0xBB});
const Bytes kForeignAddress = BlockReply(0x02);
const Bytes kBusy = WithCrc({0x01, 0xC3, 0x06});
const Bytes kForeignBusy = WithCrc({0x02, 0xC3, 0x06});

struct ExpectedCase {
    const char* name;
    std::vector<Bytes> script;
    std::int32_t result;
    int writes;
};

void PrintTo(const ExpectedCase& c, std::ostream* os) { *os << c.name; }

std::vector<Bytes> Times(int n, const Bytes& reply) { return std::vector<Bytes>(n, reply); }

const ExpectedCase kExpectedCases[] = {
    {"WholeBlock", {kBlock}, 0, 1},
    {"ExceptionCodeZeroOnce", {kExceptionCodeZero, kBlock}, 0, 2},
    {"ExceptionCodeZeroAlways", Times(5, kExceptionCodeZero), kResultBadReply, 5},
    {"ShortCountOnce", {kShortCount, kBlock}, 0, 2},
    {"ShortCountAlways", Times(5, kShortCount), kResultBadReply, 5},
    {"ForeignAddressOnce", {kForeignAddress, kBlock}, 0, 2},
    {"ForeignAddressAlways", Times(5, kForeignAddress), kResultBadReply, 5},
    // A wrong reply between silences: one run of stage-1 failures.
    {"MixedUntilTheStageOneBudgetRunsOut",
     {Bytes{}, kShortCount, kForeignAddress, Bytes{}, kExceptionCodeZero, kBlock},
     kResultBadReply,
     5},
    // The device's own exception still ends the request at once; another
    // device's is not its answer.
    {"ExceptionOfTheDevice", {kBusy}, 6, 1},
    {"ExceptionOfAnotherDevice", {kForeignBusy, kBlock}, 0, 2},
};

class ExpectedReplyTest : public ExchangeFixture,
                          public ::testing::WithParamInterface<ExpectedCase> {};

TEST_P(ExpectedReplyTest, OnlyAWholeBlockFromTheDeviceIsTaken) {
    const ExpectedCase& c = GetParam();
    port.connected = true;
    port.replies.assign(c.script.begin(), c.script.end());
    std::array<std::uint8_t, 133> reply{};
    const std::uint8_t data[2] = {0x00, 0x01};

    const std::int32_t result =
        exchange.Request(0, 0x43, 2, data, reply, ExpectNormalReply(0, 0x43, 128));

    EXPECT_EQ(result, c.result);
    EXPECT_EQ(static_cast<int>(port.frames.size()), c.writes);
    if (result == 0) {
        EXPECT_EQ(Bytes(reply.begin(), reply.end()), kBlock);
    }
    EXPECT_TRUE(messages.Shown().empty());
}

INSTANTIATE_TEST_SUITE_P(Replies, ExpectedReplyTest, ::testing::ValuesIn(kExpectedCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The plain request compares neither address nor count.
struct PlainCase {
    const char* name;
    Bytes reply;
};

void PrintTo(const PlainCase& c, std::ostream* os) { *os << c.name; }

class PlainRequestTest : public ExchangeFixture, public ::testing::WithParamInterface<PlainCase> {};

TEST_P(PlainRequestTest, TakesAnyReplyWhoseFunctionAndCrcMatch) {
    port.connected = true;
    port.replies = {GetParam().reply};
    std::array<std::uint8_t, 133> reply{};
    const std::uint8_t data[2] = {0x00, 0x01};

    EXPECT_EQ(exchange.Request(0, 0x43, 2, data, reply), 0);

    EXPECT_EQ(port.frames.size(), 1u);
    EXPECT_EQ(Bytes(reply.begin(), reply.begin() + exchange.ReplyLength), GetParam().reply);
}

INSTANTIATE_TEST_SUITE_P(Replies, PlainRequestTest,
                         ::testing::Values(PlainCase{"ExceptionCodeZero", kExceptionCodeZero},
                                           PlainCase{"ShortCount", kShortCount},
                                           PlainCase{"ForeignAddress", kForeignAddress}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ExpectNormalReply, AddressesTheDeviceOfTheIndex) {
    const ExpectedReply first = ExpectNormalReply(0, 0x43, 128);
    EXPECT_EQ(first.address, 1);
    EXPECT_EQ(first.function, 0x43);
    EXPECT_EQ(first.count, 128);
    EXPECT_EQ(ExpectNormalReply(30, 0x43, 128).address, 31);
}

}  // namespace
}  // namespace exchange_test
