// The device exchange on Windows, under Wine: TComPortClass through the
// serial port component on a COM port, against the device simulator
// (tests/windows/with-simulator, started as: COM5 --baud 115200 with
// device 1 answering right, 3 with a damaged CRC, 4 with exception 6 and 5
// whose first reply comes 250 ms late; no device 2). Outcomes only; the
// time-outs are shortened where waiting is not the point, and stay far
// above a reply's time. The cases share the simulator: each one starts on a
// line drained until it has been quiet for longer than that late reply's
// delay.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "exchange/comportclass.h"
#include "platform/clock.h"
#include "serial/comport.h"
#include "sim/archive.h"
#include "support/line_drain.h"
#include "support/scripted.h"
#include "support/sim_replies.h"
#include "windows/sim_ports.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

class ExchangeOnWindows : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto ports = wine_test::SimulatorPorts();
        ASSERT_FALSE(ports.empty()) << "run through tests/windows/with-simulator";
        exchange_.TxDelay = 1;
        ASSERT_TRUE(SetFixedText(exchange_.PortName, ports.front()));
        ASSERT_TRUE(SetFixedText(exchange_.BaudText, "115200"));
        ASSERT_EQ(exchange_.ApplySettings(), 0);
        ASSERT_TRUE(port_.Connected());
        ASSERT_TRUE(line_test::DrainLine(port_, std::chrono::milliseconds(1500)));
    }

    void TearDown() override { port_.Close(); }

    std::int32_t RequestBlock(int device, int block) {
        reply_.assign(133, 0);
        const std::uint8_t data[2] = {0, static_cast<std::uint8_t>(block)};
        return exchange_.Request(device - 1, 0x43, 2, data, reply_);
    }

    // Device 1's reply with the address of `device`.
    Bytes ExpectedReply(int device, int block) const {
        Bytes reply = sim_test::BlockReply(archive_, block);
        reply[0] = static_cast<std::uint8_t>(device);
        reply.resize(reply.size() - 2);
        sim::AppendCrc(reply);
        return reply;
    }

    const sim::Archive archive_ = sim::GenerateArchive(42);
    TComPort port_;
    ScriptedMessageBoxes boxes_;
    SystemClock clock_;
    TComPortClass exchange_{port_, boxes_, clock_, [] {}};
    Bytes reply_;
};

TEST_F(ExchangeOnWindows, ReadsEveryBlockOfADeviceExactly) {
    for (int block = 1; block <= sim::kBlockCount; ++block) {
        ASSERT_EQ(RequestBlock(1, block), kResultOk) << "block " << block;
        ASSERT_EQ(reply_, ExpectedReply(1, block)) << "block " << block;
    }
    EXPECT_TRUE(boxes_.Shown().empty());
}

struct FailureCase {
    const char* name;
    int device;
    std::int32_t result;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class FailingDevices : public ExchangeOnWindows,
                       public ::testing::WithParamInterface<FailureCase> {};

TEST_P(FailingDevices, EndWithTheirResultCode) {
    // A device that does not answer need not be waited for long; a reply
    // that does come, in 12 ms, is never cut short on a busy machine.
    port_.Timeouts.ReadTotalMultiplier = 0;
    port_.Timeouts.ReadTotalConstant = 1000;
    exchange_.Repeats1 = 2;
    exchange_.Repeats2 = 2;
    EXPECT_EQ(RequestBlock(GetParam().device, 1), GetParam().result);
    // The line is fit for the next request at once.
    port_.Timeouts = TComTimeouts{};
    ASSERT_EQ(RequestBlock(1, 9), kResultOk);
    EXPECT_EQ(reply_, ExpectedReply(1, 9));
}

INSTANTIATE_TEST_SUITE_P(Devices, FailingDevices,
                         ::testing::Values(FailureCase{"Silence", 2, kResultNoReply},
                                           FailureCase{"BadCrc", 3, kResultCrc},
                                           FailureCase{"Busy", 4, kResultDeviceBusy}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ExchangeOnWindows, ALateReplyIsNeverTakenForTheNextOne) {
    // Device 5's first reply comes 250 ms late, after the read has given
    // up (a busy machine may stretch the read's 100 ms, not by that much),
    // and within the failure pause: the repeat must not take it, nor may
    // the next block.
    port_.Timeouts.ReadTotalMultiplier = 0;
    port_.Timeouts.ReadTotalConstant = 100;
    for (int block = 7; block <= 9; ++block) {
        ASSERT_EQ(RequestBlock(5, block), kResultOk) << "block " << block;
        EXPECT_EQ(reply_, ExpectedReply(5, block)) << "block " << block;
    }
}

}  // namespace
