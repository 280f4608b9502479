// The write/read cycle of one request, its repeat budgets, pauses and
// result codes, in virtual time against a scripted device.

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "exchange_fixture.h"

namespace exchange_test {
namespace {

constexpr std::int64_t kTx = 25;     // default pause before each write
constexpr std::int64_t kFail = 300;  // pause after each failed attempt

std::vector<Bytes> Times(int n, const Bytes& reply) { return std::vector<Bytes>(n, reply); }

std::vector<Bytes> Cycle(int n, const std::vector<Bytes>& pattern) {
    std::vector<Bytes> all;
    for (int i = 0; i < n; ++i) all.insert(all.end(), pattern.begin(), pattern.end());
    return all;
}

std::vector<Bytes> Join(std::initializer_list<std::vector<Bytes>> parts) {
    std::vector<Bytes> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Replies of device 1 to function 67 (0x43).
const Bytes kSilent{};
const Bytes kGood = WithCrc({0x01, 0x43, 0x02, 0xAA, 0xBB});
const Bytes kOneByteHead{0x01};
const Bytes kTwoByteHead{0x01, 0x43};
const Bytes kHeadOnly{0x01, 0x43, 0x02};
const Bytes kPartialRest{0x01, 0x43, 0x02, 0xAA, 0xBB};
const Bytes kBadCrc = Flipped(Flipped(kGood, 5), 6);
const Bytes kOnlyLowCrcRight = Flipped(kGood, 6);
const Bytes kOnlyHighCrcRight = Flipped(kGood, 5);
const Bytes kForeignFunction = WithCrc({0x01, 0x03, 0x02, 0xAA, 0xBB});
const Bytes kForeignException = WithCrc({0x01, 0x83, 0x02});
const Bytes kBusy = WithCrc({0x01, 0xC3, 0x06});
const Bytes kExceptionCodeZero = WithCrc({0x01, 0xC3, 0x00});
Bytes CountReply(std::uint8_t count) {
    return WithCrc(Concat({{0x01, 0x43, count}, Bytes(count, 0x5C)}));
}

struct TransferCase {
    const char* name;
    std::vector<Bytes> script;
    std::int32_t result;
    int writes;
    // Virtual time the request takes: pauses and read waits.
    std::int64_t ms;
    std::int32_t replyLength = -1;  // -1: not looked at
    std::uint8_t function = 0x43;
    Bytes data = {0x00, 0x01};
    std::int32_t repeats1 = 5;
    std::int32_t repeats2 = 10;
    // Each failed attempt leaves the rest of its reply unread; the wait for
    // a quiet line before the repeat reads it first.
    bool unreadRest = false;
};

// The wait for a quiet line before each repeat: a whole reply's time (260
// bytes at 9600 baud, 8N1: 271 ms) and 100 ms, with the port's default line
// settings.
constexpr std::int64_t kQuiet = 371;

void PrintTo(const TransferCase& c, std::ostream* os) { *os << c.name; }

const TransferCase kTransferCases[] = {
    {.name = "GoodReply", .script = {kGood}, .result = 0, .writes = 1, .ms = kTx, .replyLength = 7},
    {.name = "Count128Fills133ByteBuffer",
     .script = {CountReply(128)},
     .result = 0,
     .writes = 1,
     .ms = kTx,
     .replyLength = 133},
    {.name = "SuccessAfterFourSilentAttempts",
     .script = Join({Times(4, kSilent), {kGood}}),
     .result = 0,
     .writes = 5,
     .ms = 4 * (kTx + NothingCameMs(3) + kFail) + kTx,
     .replyLength = 7},

    // Stage 1: the head.
    {.name = "SilentDevice",
     .script = {},
     .result = 130,
     .writes = 5,
     .ms = 5 * (kTx + NothingCameMs(3) + kFail)},
    {.name = "OneByteHead",
     .script = Times(5, kOneByteHead),
     .result = 129,
     .writes = 5,
     .ms = 5 * (kTx + PartCameMs + kFail)},
    {.name = "TwoByteHead",
     .script = Times(5, kTwoByteHead),
     .result = 129,
     .writes = 5,
     .ms = 5 * (kTx + PartCameMs + kFail)},
    {.name = "RepeatsOneEndsAtFirstStageOneFailure",
     .script = {},
     .result = 130,
     .writes = 1,
     .ms = kTx + NothingCameMs(3) + kFail,
     .repeats1 = 1},
    {.name = "ForeignFunctionByte",
     .script = Times(5, kForeignFunction),
     .result = 128,
     .writes = 5,
     .ms = 5 * (kTx + kFail),
     .unreadRest = true},
    {.name = "ExceptionOfAnotherFunction",
     .script = Times(5, kForeignException),
     .result = 128,
     .writes = 5,
     .ms = 5 * (kTx + kFail),
     .unreadRest = true},
    // The caller's buffer holds 133 bytes; a reply announcing 205 is
    // refused, never written past the buffer.
    {.name = "ReplyLongerThanBuffer",
     .script = Times(5, CountReply(200)),
     .result = 128,
     .writes = 5,
     .ms = 5 * (kTx + kFail),
     .unreadRest = true},

    // Stage 2: the rest and the CRC.
    {.name = "CrcAlwaysWrong",
     .script = Times(10, kBadCrc),
     .result = 131,
     .writes = 10,
     .ms = 10 * (kTx + kFail)},
    {.name = "OnlyLowCrcByteRight",
     .script = Times(10, kOnlyLowCrcRight),
     .result = 131,
     .writes = 10,
     .ms = 10 * (kTx + kFail)},
    {.name = "OnlyHighCrcByteRight",
     .script = Times(10, kOnlyHighCrcRight),
     .result = 131,
     .writes = 10,
     .ms = 10 * (kTx + kFail)},
    {.name = "PartialRest",
     .script = Times(10, kPartialRest),
     .result = 129,
     .writes = 10,
     .ms = 10 * (kTx + PartCameMs + kFail)},
    {.name = "RestMissing",
     .script = Times(10, kHeadOnly),
     .result = 130,
     .writes = 10,
     .ms = 10 * (kTx + NothingCameMs(4) + kFail)},
    {.name = "LastFailureNamesTheCode",
     .script = Join({Times(9, kBadCrc), {kHeadOnly}}),
     .result = 130,
     .writes = 10,
     .ms = 9 * (kTx + kFail) + kTx + NothingCameMs(4) + kFail},
    {.name = "RepeatsTwoOne",
     .script = {kBadCrc},
     .result = 131,
     .writes = 1,
     .ms = kTx + kFail,
     .repeats2 = 1},

    // The two budgets together: a good head restores stage 1, nothing
    // restores stage 2, so a request makes at most 5 x 10 attempts.
    {.name = "GoodHeadRestoresStageOneBudget",
     .script = Cycle(10, Join({Times(4, kSilent), {kBadCrc}})),
     .result = 131,
     .writes = 50,
     .ms = 10 * (4 * (kTx + NothingCameMs(3) + kFail) + kTx + kFail)},
    {.name = "FiveSilentAfterGoodHeadEndRequest",
     .script = Join({{kBadCrc}, Times(5, kSilent)}),
     .result = 130,
     .writes = 6,
     .ms = kTx + kFail + 5 * (kTx + NothingCameMs(3) + kFail)},

    // Exception replies.
    {.name = "ExceptionReplyAtOnce",
     .script = {kBusy},
     .result = 6,
     .writes = 1,
     .ms = kTx,
     .replyLength = 5},
    {.name = "ExceptionReplyAfterSilence",
     .script = {kSilent, kBusy},
     .result = 6,
     .writes = 2,
     .ms = kTx + NothingCameMs(3) + kFail + kTx,
     .replyLength = 5},
    {.name = "ExceptionHeadWithoutCrc",
     .script = {{0x01, 0xC3, 0xFF}},
     .result = 255,
     .writes = 1,
     .ms = kTx,
     .replyLength = 5},
    {.name = "ExceptionCodeZeroIsNormalReply",
     .script = {kExceptionCodeZero},
     .result = 0,
     .writes = 1,
     .ms = kTx,
     .replyLength = 5},
    {.name = "ExceptionCodeZeroWithBadCrc",
     .script = Times(10, Flipped(kExceptionCodeZero, 4)),
     .result = 131,
     .writes = 10,
     .ms = 10 * (kTx + kFail)},

    // Reply lengths that do not follow the count byte.
    {.name = "Function15CountThreeReadAsEight",
     .script = {WithCrc({0x01, 0x0F, 0x03, 0xAA, 0xBB, 0xCC})},
     .result = 0,
     .writes = 1,
     .ms = kTx,
     .replyLength = 8,
     .function = 0x0F},
    {.name = "Function15CountZeroReadAsEight",
     .script = {WithCrc({0x01, 0x0F, 0x00, 0xAA, 0xBB, 0xCC})},
     .result = 0,
     .writes = 1,
     .ms = kTx,
     .replyLength = 8,
     .function = 0x0F},
    {.name = "Function15CountLargerThanBufferReadAsEight",
     .script = {WithCrc({0x01, 0x0F, 0xC8, 0xAA, 0xBB, 0xCC})},
     .result = 0,
     .writes = 1,
     .ms = kTx,
     .replyLength = 8,
     .function = 0x0F},
    {.name = "Function5ReplyAsLongAsRequest",
     .script = {WithCrc({0x01, 0x05, 0x00, 0x01, 0xFF, 0x00})},
     .result = 0,
     .writes = 1,
     .ms = kTx,
     .replyLength = 8,
     .function = 0x05,
     .data = {0x00, 0x01, 0xFF, 0x00}},
    {.name = "Function14ReplyAsLongAsRequest",
     .script = {WithCrc({0x01, 0x0E, 0x07})},
     .result = 0,
     .writes = 1,
     .ms = kTx,
     .replyLength = 5,
     .function = 0x0E,
     .data = {0x07}},
};

constexpr std::size_t kCallerBuffer = 133;
constexpr std::size_t kGuard = 64;
constexpr std::uint8_t kGuardByte = 0xA5;

class TransferTest : public ExchangeFixture, public ::testing::WithParamInterface<TransferCase> {};

TEST_P(TransferTest, EndsWithinItsBudget) {
    const TransferCase& c = GetParam();
    port.connected = true;
    port.replies.assign(c.script.begin(), c.script.end());
    exchange.Repeats1 = c.repeats1;
    exchange.Repeats2 = c.repeats2;
    std::array<std::uint8_t, kCallerBuffer + kGuard> backing{};
    backing.fill(kGuardByte);
    const std::span<std::uint8_t> reply(backing.data(), kCallerBuffer);

    const std::int32_t result = exchange.Request(
        0, c.function, static_cast<std::int32_t>(c.data.size()), c.data.data(), reply);

    EXPECT_EQ(result, c.result);
    ASSERT_EQ(static_cast<int>(port.frames.size()), c.writes);
    const Bytes request = WithCrc(Concat({{0x01, c.function}, c.data}));
    for (const Bytes& frame : port.frames) EXPECT_EQ(frame, request);
    // Cleared once before the first attempt; what a failed attempt left
    // unread is read and dropped by the wait for a quiet line before each
    // repeat, so that it is not taken for the next reply.
    EXPECT_EQ(port.clears, 1);
    // A pause is whole milliseconds on a millisecond clock; allow each of
    // the two pauses of an attempt one millisecond of slack, which is far
    // less than any pause the count would miss.
    const std::int64_t quietMs = (c.writes - 1) * (kQuiet + (c.unreadRest ? PartCameMs : 0));
    const std::int64_t elapsedMs = clock.ElapsedUs() / 1000;
    EXPECT_GE(elapsedMs, c.ms + quietMs);
    EXPECT_LE(elapsedMs, c.ms + quietMs + 2 * c.writes);
    if (c.replyLength >= 0) {
        EXPECT_EQ(exchange.ReplyLength, c.replyLength);
    }
    if (c.result == 0) {
        const Bytes& answered = c.script.at(static_cast<std::size_t>(c.writes) - 1);
        const auto length = static_cast<std::size_t>(exchange.ReplyLength);
        ASSERT_LE(length, answered.size());
        EXPECT_EQ(Bytes(reply.begin(), reply.begin() + static_cast<std::ptrdiff_t>(length)),
                  Bytes(answered.begin(), answered.begin() + static_cast<std::ptrdiff_t>(length)));
    }
    for (std::size_t i = kCallerBuffer; i < backing.size(); ++i) {
        ASSERT_EQ(backing[i], kGuardByte) << "written past the caller's buffer at " << i;
    }
    EXPECT_TRUE(messages.Shown().empty());
    EXPECT_EQ(closeRequests, 0);
}

INSTANTIATE_TEST_SUITE_P(Replies, TransferTest, ::testing::ValuesIn(kTransferCases),
                         [](const auto& info) { return std::string(info.param.name); });

class RequestTest : public ExchangeFixture {
  protected:
    std::int32_t RequestBlock() {
        const std::uint8_t data[2] = {0x00, 0x01};
        return exchange.Request(0, 0x43, 2, data, reply);
    }
    std::array<std::uint8_t, kCallerBuffer> reply{};
};

TEST_F(RequestTest, LostPortWhileClearingIsReportedAndTheTransferStillRuns) {
    port.connected = true;
    port.throwOnClear = true;
    port.replies = {kBusy};

    EXPECT_EQ(RequestBlock(), 6);

    ExpectPortLostBox(messages);
    EXPECT_EQ(closeRequests, 1);
    EXPECT_EQ(port.events, (std::vector<std::string>{"ClearBuffer", "Box", "CloseMainWindow",
                                                     "Write", "Read 3"}));
}

// Port errors while writing or reading are not the exchange's to report:
// they leave the request for the application's exception box.
struct PortErrorCase {
    const char* name;
    bool write;
    bool read;
};

void PrintTo(const PortErrorCase& c, std::ostream* os) { *os << c.name; }

class PortErrorTest : public RequestTest, public ::testing::WithParamInterface<PortErrorCase> {};

TEST_P(PortErrorTest, ReachesTheCaller) {
    port.connected = true;
    port.throwOnWrite = GetParam().write;
    port.throwOnRead = GetParam().read;
    port.replies = {kGood};

    EXPECT_THROW(RequestBlock(), EComPort);

    EXPECT_TRUE(messages.Shown().empty());
    EXPECT_EQ(closeRequests, 0);
    EXPECT_EQ(port.frames.size(), GetParam().write ? 0u : 1u);
}

INSTANTIATE_TEST_SUITE_P(Failures, PortErrorTest,
                         ::testing::Values(PortErrorCase{"WriteFails", true, false},
                                           PortErrorCase{"ReadFails", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace exchange_test
