// The wait for a quiet line before a write: how long it is, and how it
// ends on a quiet, a briefly busy and a noisy line, in virtual time.

#include "exchange/quiet_line.h"

#include <gtest/gtest.h>

#include <climits>

#include "exchange_fixture.h"

namespace exchange_test {
namespace {

TEST(QuietLineTest, LongestReplyTakesTheLineSettings) {
    const struct {
        TBaudRate baud;
        TParityBits parity;
        TStopBits stopBits;
        std::int32_t ms;
    } lines[] = {
        // 260 characters of 11 bits at 9600: 297.9 ms, rounded up.
        {br9600, prNone, sbTwoStopBits, 298}, {br9600, prEven, sbOneStopBit, 298},
        {br9600, prNone, sbOneStopBit, 271},  {br115200, prNone, sbTwoStopBits, 25},
        {br110, prNone, sbOneStopBit, 23637},
    };
    for (const auto& line : lines) {
        SCOPED_TRACE(BaudRateValue(line.baud));
        EXPECT_EQ(LongestReplyMs(line.baud, line.parity, line.stopBits), line.ms);
    }
}

TEST(QuietLineTest, WaitCoversWhatIsOwed) {
    const struct {
        const char* name;
        LateReplies::Owed owed;
        QuietWait wait;
    } cases[] = {
        // A reply's time and 100 ms; given up after ten replies and a second.
        {"NothingOwed", {}, {398, 398 + 2980 + 1000}},
        {"WritesWithoutHorizon", {0, 3}, {398, 398 + 2980 + 1000}},
        // And as long again as the device took, a quarter more, for each write.
        {"Owed", {1000, 2}, {1648, 3 * (1648 + 298) + 1000}},
        {"LimitStaysInRange", {600'000, 100'000}, {750'398, INT32_MAX}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SizeQuietWait(298, c.owed), c.wait);
    }
}

class AwaitQuietLineTest : public ExchangeFixture {
  protected:
    bool Await(const QuietWait& wait) {
        port.Timeouts = saved;
        const bool quiet = AwaitQuietLine(
            port, clock, [this](std::uint8_t* b, std::int32_t n) { return port.Read(b, n); }, wait,
            &heard);
        EXPECT_EQ(port.Timeouts.ReadTotalConstant, saved.ReadTotalConstant);
        EXPECT_EQ(port.Timeouts.ReadTotalMultiplier, saved.ReadTotalMultiplier);
        return quiet;
    }

    const TComTimeouts saved{};
    std::optional<std::int32_t> heard;
    static constexpr std::int32_t kNoon = 12 * 3'600'000;
};

TEST_F(AwaitQuietLineTest, AQuietLineTakesOneQuietTime) {
    port.StopBits = sbTwoStopBits;
    EXPECT_TRUE(Await({398, 4378}));
    EXPECT_EQ(port.NowMs(), 398);
    EXPECT_FALSE(heard);
    ASSERT_EQ(port.readTimeouts.size(), 1u);
    EXPECT_EQ(port.readTimeouts[0].ReadTotalMultiplier, 0);
    EXPECT_EQ(port.readTimeouts[0].ReadTotalConstant, 398);
}

TEST_F(AwaitQuietLineTest, ALateReplyIsDroppedAndItsTimeKept) {
    port.StopBits = sbTwoStopBits;
    port.ArriveAt(200, WithCrc({0x01, 0x43, 0x00}));
    EXPECT_TRUE(Await({398, 4378}));
    // The reply ends a read interval after its last byte; then a quiet time.
    EXPECT_EQ(port.NowMs(), 300 + 398);
    EXPECT_EQ(heard, kNoon + 300);
}

TEST_F(AwaitQuietLineTest, ANoisyLineIsGivenUpAtTheLimit) {
    port.StopBits = sbTwoStopBits;
    for (int ms = 0; ms < 5000; ms += 50) port.ArriveAt(ms, {0x55});
    EXPECT_FALSE(Await({398, 1000}));
    EXPECT_GE(port.NowMs(), 1000);
    EXPECT_LT(port.NowMs(), 1000 + 398);
    EXPECT_EQ(heard, kNoon + 398);
}

}  // namespace
}  // namespace exchange_test
