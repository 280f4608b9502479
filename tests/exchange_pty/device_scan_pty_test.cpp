// The device scan end to end: through the real serial port component on a
// pseudo-terminal, against simulated devices. Outcomes only; the devices'
// reaction time is generous, so that a busy machine cannot make a present
// device look absent.
#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "exchange/comportclass.h"
#include "exchange/device_scan.h"
#include "exchange/exchange_observer.h"
#include "platform/clock.h"
#include "serial/comport.h"
#include "sim/simulator.h"
#include "support/scripted.h"

// GoogleTest finds this by argument-dependent lookup, so it stands in the global namespace beside
// ScanFinding and not in the unnamed one below.
void PrintTo(const ScanFinding& finding, std::ostream* os) {
    *os << finding.device << ": " << DescribeFinding(finding);
}

namespace {

constexpr int kGenerousReactionMs = 1000;

// Keeps the codes of Result events in the order they come and drops events of other kinds.
class ResultCounter final : public ExchangeObserver {
  public:
    void OnExchangeEvent(const ExchangeEvent& event) override {
        if (event.kind == ExchangeEventKind::Result) results.push_back(event.code);
    }
    std::vector<std::int32_t> results;
};

// Addresses 2, 5 and 9 are taken, by a sound device, one that refuses with a whole exception frame
// and one whose CRC is wrong. The other addresses from 1 to 10 stay vacant.
class ScanOverPty : public ::testing::Test {
  protected:
    // The pseudo-terminal has to be started before its path can be put into PortName, and the
    // settings are applied last because that opens the port. A failed assertion here skips the
    // test body, but TearDown still runs.
    void SetUp() override {
        sim::Bus& bus = simulator_.GetBus();
        bus.AddDevice(2, sim::GenerateArchive(2));
        bus.AddDevice(5, sim::GenerateArchive(5))
            .SetFault(sim::Fault::ExceptionReply(sim::kExceptionBusy, sim::ExceptionForm::Whole));
        bus.AddDevice(9, sim::GenerateArchive(9)).SetFault(sim::Fault::BadCrc());
        simulator_.StartPty();
        exchange_.TxDelay = 1;
        ASSERT_TRUE(SetFixedText(exchange_.PortName, simulator_.PortPath()));
        ASSERT_TRUE(SetFixedText(exchange_.BaudText, "115200"));
        ASSERT_EQ(exchange_.ApplySettings(), 0);
    }

    void TearDown() override { port_.Close(); }

    // Both ends are included. A vacant address gives an empty finding and leaves no entry. The
    // scan object is gone when this returns, so later checks see what it leaves behind.
    std::vector<ScanFinding> Scan(int from, int to) {
        std::vector<ScanFinding> found;
        DeviceScan scan(exchange_, kGenerousReactionMs);
        for (int device = from; device <= to; ++device) {
            if (const auto finding = scan.Probe(device)) found.push_back(*finding);
        }
        return found;
    }

    sim::Simulator simulator_{sim::LineSettings{115200, 'N', 2}};
    TComPort port_;
    ScriptedMessageBoxes boxes_;
    SystemClock clock_;
    // Members are built in the order declared, so the port, boxes and clock must stay above the
    // exchange that is given them.
    TComPortClass exchange_{port_, boxes_, clock_};
};

TEST_F(ScanOverPty, ListsEachDeviceThatAnswersAndHow) {
    ResultCounter counter;
    exchange_.SetObserver(&counter);

    const std::vector<ScanFinding> found = Scan(1, 10);

    EXPECT_EQ(found, (std::vector<ScanFinding>{{2, ScanAnswer::Reply, 0},
                                               {5, ScanAnswer::Exception, 6},
                                               {9, ScanAnswer::BadCrc, 131}}));
    // One code for each address from 1 to 10: 0, 6 and 131 stand at places 2, 5 and 9, and 130
    // marks the vacant ones.
    EXPECT_EQ(counter.results,
              (std::vector<std::int32_t>{130, 0, 130, 130, 6, 130, 130, 130, 131, 130}));
    // One request each, for block 1.
    for (int address : {2, 5, 9}) {
        // With the default budgets a wrong CRC is asked for ten times, so a count of 1 at address
        // 9 shows that the probe does not use them.
        EXPECT_EQ(simulator_.GetBus().Find(address)->ValidRequests(), 1) << address;
    }
    EXPECT_EQ(simulator_.GetBus().Find(2)->RequestedBlocks(), std::vector<int>{1});
    EXPECT_TRUE(boxes_.Shown().empty());
}

TEST_F(ScanOverPty, PutsBackTheSettingsAndTheReadStillWorks) {
    exchange_.SetRepeats1(5);
    exchange_.SetRepeats2(10);
    const TComTimeouts before = port_.Timeouts;

    // Takes in a device that answers (2) and vacant addresses on both sides, so the settings must
    // survive both outcomes.
    Scan(1, 3);

    EXPECT_EQ(exchange_.Repeats1, 5);
    EXPECT_EQ(exchange_.Repeats2, 10);
    EXPECT_EQ(exchange_.TxDelay, 1);
    EXPECT_EQ(port_.Timeouts.ReadTotalConstant, before.ReadTotalConstant);
    EXPECT_EQ(port_.Timeouts.ReadTotalMultiplier, before.ReadTotalMultiplier);
    EXPECT_EQ(port_.Timeouts.ReadInterval, before.ReadInterval);

    // The exchange reads a whole block of the device found.
    std::vector<std::uint8_t> reply(133, 0);
    const std::uint8_t data[2] = {0, 7};
    // The device index counts from zero: index 1 is address 2, asked here for block 7.
    EXPECT_EQ(exchange_.Request(1, 0x43, 2, data, reply), 0);
    const sim::Archive archive = simulator_.GetBus().Find(2)->GetArchive();
    const auto block = sim::BlockAt(archive, 7);
    EXPECT_TRUE(std::equal(block.begin(), block.end(), reply.begin() + 3));
}

}  // namespace
