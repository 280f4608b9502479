// The serial port component on its real code path (QSerialPort on a
// pseudo-terminal) against the simulator. Outcomes only: on a loaded
// machine any duration may stretch, so time limits here are hang guards.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "pty_test_support.h"
#include "serial/comport.h"
#include "sim/simulator.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using SteadyClock = std::chrono::steady_clock;
using namespace std::chrono_literals;

Bytes BlockRequest(std::uint8_t address, int block) {
    Bytes frame = {address, 0x43, 0x00, static_cast<std::uint8_t>(block)};
    sim::AppendCrc(frame);
    return frame;
}

class ComPortOverPty : public ::testing::Test {
  protected:
    void SetUp() override {
        device_ = &simulator_.GetBus().AddDevice(1, archive_);
        simulator_.StartPty();
        port_.Port = simulator_.PortPath();
        port_.BaudRate = br115200;
        port_.StopBits = sbTwoStopBits;
    }

    Bytes ExpectedReply(int block) const { return sim_test::BlockReply(archive_, block); }

    void WriteRequest(int block) {
        const Bytes request = BlockRequest(1, block);
        EXPECT_EQ(port_.Write(request.data(), static_cast<int>(request.size())), 6);
    }

    const sim::Archive archive_ = sim::GenerateArchive(21);
    sim::Simulator simulator_{sim::LineSettings{115200, 'N', 2}};
    sim::Device* device_ = nullptr;
    TComPort port_;
};

TEST_F(ComPortOverPty, ConnectedFollowsOpenAndClose) {
    EXPECT_FALSE(port_.Connected());
    port_.Open();
    EXPECT_TRUE(port_.Connected());
    port_.Open();  // open already: nothing happens
    EXPECT_TRUE(port_.Connected());
    port_.Close();
    EXPECT_FALSE(port_.Connected());
    port_.Close();  // closed already: nothing happens
    EXPECT_FALSE(port_.Connected());
}

TEST_F(ComPortOverPty, ReadReturnsAsSoonAsAllBytesAreIn) {
    // With a minute of total time-out, a read that waited it out would be
    // caught by the hang guard below long before the test timed out.
    port_.Timeouts.ReadTotalConstant = 60'000;
    port_.Open();
    WriteRequest(5);
    Bytes reply(133);
    const auto start = SteadyClock::now();
    EXPECT_EQ(port_.Read(reply.data(), 133), 133);
    EXPECT_LT(SteadyClock::now() - start, 30s) << "Read waited for its total time-out";
    EXPECT_EQ(reply, ExpectedReply(5));
    EXPECT_EQ(device_->RequestedBlocks(), std::vector<int>{5});
}

TEST_F(ComPortOverPty, ReadInTwoPartsAsTheExchangeDoes) {
    port_.Open();
    WriteRequest(64);
    Bytes reply(133);
    ASSERT_EQ(port_.Read(reply.data(), 3), 3);
    ASSERT_EQ(port_.Read(reply.data() + 3, 130), 130);
    EXPECT_EQ(reply, ExpectedReply(64));
}

TEST_F(ComPortOverPty, ReadEndsAtTheIntervalAfterALastByte) {
    // Three bytes, then a pause far longer than the interval: the read
    // returns what came.
    device_->SetFault(sim::Fault::Trickle(3s, 3));
    port_.Timeouts.ReadInterval = 500;
    port_.Timeouts.ReadTotalConstant = 60'000;
    port_.Open();
    WriteRequest(2);
    Bytes reply(133);
    EXPECT_EQ(port_.Read(reply.data(), 133), 3);
    EXPECT_THAT(Bytes(reply.begin(), reply.begin() + 3), ::testing::ElementsAre(0x01, 0x43, 0x80));
}

TEST_F(ComPortOverPty, ReadOfASilentDeviceEndsWithNothing) {
    device_->SetFault(sim::Fault::Silence());
    port_.Timeouts.ReadTotalMultiplier = 0;
    port_.Timeouts.ReadTotalConstant = 100;
    port_.Open();
    WriteRequest(1);
    Bytes reply(3);
    EXPECT_EQ(port_.Read(reply.data(), 3), 0);
    EXPECT_EQ(device_->ValidRequests(), 1);
}

TEST_F(ComPortOverPty, ClearBufferDropsAnUnreadReply) {
    port_.Open();
    WriteRequest(1);
    // Once the simulator has written all of reply 1 it waits in the
    // port's input; clearing must drop it, so that reply 2 reads clean.
    const auto guard = SteadyClock::now() + 20s;
    while (simulator_.RepliesSent() < 1 && SteadyClock::now() < guard) {
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_EQ(simulator_.RepliesSent(), 1);
    port_.ClearBuffer(true, true);
    WriteRequest(2);
    Bytes reply(133);
    ASSERT_EQ(port_.Read(reply.data(), 133), 133);
    EXPECT_EQ(reply, ExpectedReply(2));
}

TEST_F(ComPortOverPty, OpenIsExclusive) {
    port_.Open();
    TComPort second;
    second.Port = simulator_.PortPath();
    EXPECT_THROW(second.Open(), EComPort);
    EXPECT_FALSE(second.Connected());
    port_.Close();
    second.Open();
    EXPECT_TRUE(second.Connected());
    // And the simulator still serves the new owner.
    const Bytes request = BlockRequest(1, 3);
    second.Write(request.data(), 6);
    Bytes reply(133);
    EXPECT_EQ(second.Read(reply.data(), 133), 133);
    EXPECT_EQ(reply, ExpectedReply(3));
}

TEST_F(ComPortOverPty, ReopenAfterCloseKeepsServing) {
    for (int round = 1; round <= 3; ++round) {
        port_.Open();
        WriteRequest(round);
        Bytes reply(133);
        ASSERT_EQ(port_.Read(reply.data(), 133), 133) << round;
        EXPECT_EQ(reply, ExpectedReply(round));
        port_.Close();
    }
}

TEST_F(ComPortOverPty, LineSettingsChangeWhileServing) {
    port_.Open();
    WriteRequest(1);
    Bytes reply(133);
    ASSERT_EQ(port_.Read(reply.data(), 133), 133);

    EXPECT_THROW(simulator_.SetLineSettings({9600, 'X', 1}), std::invalid_argument);
    simulator_.SetLineSettings({57600, 'E', 1});
    EXPECT_EQ(simulator_.Line(), (sim::LineSettings{57600, 'E', 1}));
    WriteRequest(2);
    ASSERT_EQ(port_.Read(reply.data(), 133), 133);
    EXPECT_EQ(reply, ExpectedReply(2));
}

TEST_F(ComPortOverPty, OperationsOnAClosedPortRaise) {
    Bytes buffer(8);
    EXPECT_THROW(port_.Read(buffer.data(), 3), EComPort);
    EXPECT_THROW(port_.Write(buffer.data(), 3), EComPort);
    EXPECT_THROW(port_.ClearBuffer(true, true), EComPort);
}

TEST(ComPort, OpeningAMissingPortNamesTheStep) {
    TComPort port;
    port.Port = "/dev/pts/does-not-exist";
    try {
        port.Open();
        FAIL() << "Open succeeded";
    } catch (const EComPort& e) {
        EXPECT_THAT(e.Step(), ::testing::HasSubstr("Открытие порта"));
        EXPECT_THAT(e.Step(), ::testing::HasSubstr("/dev/pts/does-not-exist"));
        EXPECT_FALSE(e.SystemError().empty());
    }
    EXPECT_FALSE(port.Connected());
}

}  // namespace
