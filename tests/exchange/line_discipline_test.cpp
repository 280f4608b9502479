// The line after a failed attempt, in virtual time: a reply that comes
// after its attempt gave up, or the device's answer to a repeat, must never
// be taken for the reply to a later request. The frame carries no request
// number, so the exchange keeps the line quiet before it writes.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "exchange_fixture.h"

namespace exchange_test {
namespace {

constexpr std::int64_t kTx = 25;                      // pause before each write
constexpr std::int64_t kFail = 300;                   // pause after each failed attempt
constexpr std::int64_t kHeadWait = NothingCameMs(3);  // a head read that got nothing
constexpr std::int64_t kReplyWire = 271;              // 260 bytes at 9600 baud, 8N1
constexpr std::int64_t kQuiet = kReplyWire + 100;     // a quiet line before a repeat
constexpr std::int64_t kBlockReplyWire = 139;         // 133 bytes at 9600 baud, 8N1

// Device 1's reply to the request for `block`: its 128 data bytes tell the
// block they belong to.
Bytes BlockReply(int block) {
    Bytes data(128);
    for (std::size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<std::uint8_t>(block * 3 + static_cast<int>(i));
    }
    return WithCrc(Concat({{0x01, 0x43, 0x80}, data}));
}

// A device that answers every request it hears, in order, as the simulator
// does: a reply starts `delayMs` after the later of its request and the end
// of the previous reply, and has come whole when its wire time has passed.
class QueuedDevice {
  public:
    QueuedDevice(FakePort& port, std::function<std::int64_t(int block)> delayMs)
        : port_(port), delayMs_(std::move(delayMs)) {
        port_.onWrite = [this](int write) {
            const int block = port_.frames.at(static_cast<std::size_t>(write) - 1).at(3);
            const std::int64_t start = std::max(port_.NowMs(), lineFreeMs_) + delayMs_(block);
            lineFreeMs_ = start + kBlockReplyWire;
            arrivals.push_back(lineFreeMs_);
            port_.ArriveAt(lineFreeMs_, BlockReply(block));
        };
    }

    // When each reply has come, in the order of the writes.
    std::vector<std::int64_t> arrivals;

  private:
    FakePort& port_;
    std::function<std::int64_t(int)> delayMs_;
    std::int64_t lineFreeMs_ = 0;
};

class LineDiscipline : public ExchangeFixture {
  protected:
    LineDiscipline() {
        port.connected = true;
        port.keepInput = true;
    }

    std::int32_t RequestBlock(int block) {
        reply.fill(0);
        const std::uint8_t data[2] = {0x00, static_cast<std::uint8_t>(block)};
        eventsBefore = port.events.size();
        return exchange.Request(0, 0x43, 2, data, reply);
    }

    // What the port was asked to do in the last request.
    std::vector<std::string> LastRequestEvents() const {
        return {port.events.begin() + static_cast<std::ptrdiff_t>(eventsBefore), port.events.end()};
    }

    Bytes Reply() const { return Bytes(reply.begin(), reply.end()); }

    std::array<std::uint8_t, 133> reply{};
    std::size_t eventsBefore = 0;
};

using Events = std::vector<std::string>;
const Events kCleanRequest{"ClearBuffer", "Write", "Read 3", "Read 130"};

TEST_F(LineDiscipline, GoodRequestsWaitForNothing) {
    port.replies = {BlockReply(1), BlockReply(2)};
    ASSERT_EQ(RequestBlock(1), 0);
    ASSERT_EQ(RequestBlock(2), 0);
    EXPECT_EQ(LastRequestEvents(), kCleanRequest);
    EXPECT_EQ(port.events.size(), 2 * kCleanRequest.size());
    EXPECT_EQ(clock.ElapsedUs() / 1000, 2 * kTx);
}

TEST_F(LineDiscipline, ARepeatGoesOutOnlyOnceTheLineWasQuietForAWholeReply) {
    port.replies = {Bytes{}, BlockReply(1)};

    ASSERT_EQ(RequestBlock(1), 0);

    EXPECT_EQ(port.events, (Events{"ClearBuffer", "Write", "Read 3", "Read 260", "Write", "Read 3",
                                   "Read 130"}));
    // The wait is a read that takes nothing for the quiet time; the port's
    // own time-outs are back afterwards.
    const TComTimeouts& quiet = port.readTimeouts.at(1);
    EXPECT_EQ(quiet.ReadTotalMultiplier, 0);
    EXPECT_EQ(quiet.ReadTotalConstant, kQuiet);
    EXPECT_EQ(port.Timeouts.ReadTotalMultiplier, TComTimeouts{}.ReadTotalMultiplier);
    EXPECT_EQ(port.Timeouts.ReadTotalConstant, TComTimeouts{}.ReadTotalConstant);
    EXPECT_EQ(port.Timeouts.ReadInterval, TComTimeouts{}.ReadInterval);
    ASSERT_EQ(port.writeTimesMs.size(), 2u);
    EXPECT_EQ(port.writeTimesMs[1] - port.writeTimesMs[0], kHeadWait + kFail + kTx + kQuiet);
}

TEST_F(LineDiscipline, AReplyThatComesAfterItsAttemptGaveUpIsDroppedBeforeTheRepeat) {
    // The first reply comes in the failure pause, the repeat's promptly.
    QueuedDevice device(port, [this](int) { return port.frames.size() == 1 ? 1400 : 0; });

    ASSERT_EQ(RequestBlock(7), 0);

    // Drop, wait, write.
    EXPECT_EQ(port.events, (Events{"ClearBuffer", "Write", "Read 3", "Read 260", "Read 260",
                                   "Write", "Read 3", "Read 130"}));
    EXPECT_EQ(Reply(), BlockReply(7));
    ASSERT_EQ(port.writeTimesMs.size(), 2u);
    EXPECT_GE(port.writeTimesMs[1] - device.arrivals[0], kQuiet);
}

TEST_F(LineDiscipline, ALineThatNeverFallsQuietFailsTheAttemptsWithoutWriting) {
    // Noise every 50 ms for longer than any budget lasts.
    for (std::int64_t at = 0; at < 120'000; at += 50) port.ArriveAt(at, Bytes(8, 0xEE));

    EXPECT_EQ(RequestBlock(1), kResultBadReply);

    // The noise was the first attempt's reply; no repeat was written.
    EXPECT_EQ(port.frames.size(), 1u);
    EXPECT_EQ(std::count(port.events.begin(), port.events.end(), "Write"), 1);
}

TEST_F(LineDiscipline, AfterARecoveredRequestTheNextOneWaitsForTheDuplicate) {
    // The first request's reply is 2 s late and is taken by the repeat;
    // the repeat's own reply, the same block again, follows on its heels.
    QueuedDevice device(port, [this](int) { return port.frames.size() == 1 ? 2000 : 0; });

    ASSERT_EQ(RequestBlock(1), 0);
    EXPECT_EQ(Reply(), BlockReply(1));
    ASSERT_EQ(RequestBlock(2), 0);

    EXPECT_EQ(Reply(), BlockReply(2));
    EXPECT_EQ(LastRequestEvents(),
              (Events{"ClearBuffer", "Read 260", "Read 260", "Write", "Read 3", "Read 130"}));
    ASSERT_EQ(port.writeTimesMs.size(), 3u);
    EXPECT_GT(port.writeTimesMs[2], device.arrivals[1]);
}

TEST_F(LineDiscipline, ADeviceLateEveryTimeCannotPassOneBlockOffAsTheNext) {
    // Every reply to block 1 starts 2.5 s late, each after the one before:
    // the repeat takes the first, and the second comes 2.5 s after it. Had
    // the next request waited only for a quiet line, its own repeat would
    // have taken that second copy of block 1 for block 2.
    QueuedDevice device(port, [](int block) { return block == 1 ? 2500 : 0; });

    ASSERT_EQ(RequestBlock(1), 0);
    EXPECT_EQ(Reply(), BlockReply(1));
    ASSERT_EQ(RequestBlock(2), 0);

    EXPECT_EQ(Reply(), BlockReply(2));
    ASSERT_EQ(port.writeTimesMs.size(), 3u);
    EXPECT_GT(port.writeTimesMs[2], device.arrivals[1]);
}

TEST_F(LineDiscipline, OneCleanRequestEndsTheWaiting) {
    port.replies = {Bytes{}, BlockReply(1), BlockReply(2), BlockReply(3)};
    ASSERT_EQ(RequestBlock(1), 0);
    // After a repeat, the next request still waits for a quiet line...
    ASSERT_EQ(RequestBlock(2), 0);
    EXPECT_EQ(LastRequestEvents(),
              (Events{"ClearBuffer", "Read 260", "Write", "Read 3", "Read 130"}));
    // ...and once one went clean, the one after does not.
    ASSERT_EQ(RequestBlock(3), 0);
    EXPECT_EQ(LastRequestEvents(), kCleanRequest);
}

TEST_F(LineDiscipline, AWriteWithoutReplyAlsoWaitsAfterAFailure) {
    port.replies = {Bytes{}};
    exchange.Repeats1 = 1;
    ASSERT_EQ(RequestBlock(1), kResultNoReply);
    const std::uint8_t data[1] = {0};
    eventsBefore = port.events.size();
    ASSERT_EQ(exchange.Request(0, 0x45, 1, data, reply), 0);
    EXPECT_EQ(LastRequestEvents(), (Events{"ClearBuffer", "Read 260", "Write"}));
}

// The quiet time is a whole longest reply (260 bytes) at the port's line
// settings, and 100 ms.
struct QuietCase {
    const char* name;
    TBaudRate baud;
    TParityBits parity;
    TStopBits stopBits;
    std::int32_t quietMs;
};

void PrintTo(const QuietCase& c, std::ostream* os) { *os << c.name; }

class QuietTime : public LineDiscipline, public ::testing::WithParamInterface<QuietCase> {};

TEST_P(QuietTime, IsAWholeReplyAtTheLineSettings) {
    port.BaudRate = GetParam().baud;
    port.Parity.Bits = GetParam().parity;
    port.StopBits = GetParam().stopBits;
    port.replies = {Bytes{}, BlockReply(1)};

    ASSERT_EQ(RequestBlock(1), 0);

    ASSERT_EQ(port.events.at(3), "Read 260");
    EXPECT_EQ(port.readTimeouts.at(1).ReadTotalConstant, GetParam().quietMs);
    EXPECT_EQ(port.readTimeouts.at(1).ReadTotalMultiplier, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, QuietTime,
    ::testing::Values(QuietCase{"Baud9600_8N1", br9600, prNone, sbOneStopBit, 371},
                      QuietCase{"Baud9600_8E2", br9600, prEven, sbTwoStopBits, 425},
                      QuietCase{"Baud57600_8O1", br57600, prOdd, sbOneStopBit, 150},
                      QuietCase{"Baud115200_8N2", br115200, prNone, sbTwoStopBits, 125},
                      QuietCase{"Baud110_8N1", br110, prNone, sbOneStopBit, 23'737}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace exchange_test
