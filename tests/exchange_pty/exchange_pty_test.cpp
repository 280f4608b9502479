// The exchange end to end: TComPortClass through the real serial port
// component on a pseudo-terminal, against the simulated devices, each case
// with a simulator of its own. Outcomes only; the time-outs are shortened
// where waiting is not the point, and stay far above a reply's time.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "exchange/comportclass.h"
#include "platform/clock.h"
#include "serial/comport.h"
#include "sim/simulator.h"
#include "support/scripted.h"
#include "support/sim_replies.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using sim::Fault;

// Compared with the shown text byte for byte, so a change of wording in the program has to be made
// here too.
const char* const kPortLost = "COM-порт отключен. Проверьте оборудование, перезапустите программу.";

class ExchangeOverPty : public ::testing::Test {
  protected:
    void SetUp() override {
        device_ = &simulator_.GetBus().AddDevice(1, archive_);
        simulator_.StartPty();
        exchange_.TxDelay = 1;
        ASSERT_TRUE(SetFixedText(exchange_.PortName, simulator_.PortPath()));
        ASSERT_TRUE(SetFixedText(exchange_.BaudText, "115200"));
    }

    void TearDown() override { port_.Close(); }

    // The assertions end this helper, not the test that called it; the test runs on with the
    // failure recorded.
    void Open() {
        ASSERT_EQ(exchange_.ApplySettings(), 0);
        ASSERT_TRUE(port_.Connected());
    }

    void WaitUntilRepliesSent(int count) {
        const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (simulator_.RepliesSent() < count && std::chrono::steady_clock::now() < guard) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_GE(simulator_.RepliesSent(), count);
    }

    // A device that will not answer need not be waited for long; still long
    // enough that a reply that does come is never cut short on a busy machine.
    void ShortTimeouts() {
        // The total time-out is the multiplier times the bytes asked plus the constant. At 100 ms
        // a byte plus 1000 ms, a 3-byte head would wait 1300 ms and the 130 bytes after it 14
        // seconds; with no multiplier both wait 500 ms.
        port_.Timeouts.ReadTotalMultiplier = 0;
        port_.Timeouts.ReadTotalConstant = 500;
    }

    // Returns the exchange's result and leaves the reply in reply_. The buffer is zeroed before
    // each request, so data of an earlier block cannot pass for a new reply. Its 133 bytes are 3
    // of head, 128 of data and 2 of CRC.
    std::int32_t RequestBlock(std::int32_t deviceIndex, int block) {
        reply_.assign(133, 0);
        const std::uint8_t data[2] = {0, static_cast<std::uint8_t>(block)};
        return exchange_.Request(deviceIndex, 0x43, 2, data, reply_);
    }

    // Built from the same archive the device serves, with head and CRC, so a comparison covers the
    // whole frame and not just the data.
    Bytes ExpectedReply(int block) const { return sim_test::BlockReply(archive_, block); }

    const sim::Archive archive_ = sim::GenerateArchive(42);
    sim::Simulator simulator_{sim::LineSettings{115200, 'N', 2}};
    sim::Device* device_ = nullptr;
    TComPort port_;
    ScriptedMessageBoxes boxes_;
    SystemClock clock_;
    // The callback counts requests to close the program instead of closing anything.
    // closeRequests_ is initialised after exchange_, so the callback must not run during
    // construction.
    TComPortClass exchange_{port_, boxes_, clock_, [this] { ++closeRequests_; }};
    Bytes reply_;
    int closeRequests_ = 0;
};

TEST_F(ExchangeOverPty, ApplySettingsOpensThePseudoTerminal) {
    EXPECT_EQ(exchange_.ApplySettings(), 0);
    EXPECT_TRUE(port_.Connected());
    EXPECT_EQ(port_.Port, simulator_.PortPath());
    EXPECT_EQ(port_.BaudRate, br115200);
    EXPECT_EQ(port_.Parity.Bits, prNone);
    EXPECT_EQ(port_.StopBits, sbTwoStopBits);
    EXPECT_TRUE(boxes_.Shown().empty());
    EXPECT_EQ(closeRequests_, 0);
}

TEST_F(ExchangeOverPty, ReadsEveryBlockExactly) {
    Open();
    // Blocks count from 1 to 64. The assertions stop at the first bad block, as a shifted reply
    // would spoil those after it as well.
    for (int block = 1; block <= 64; ++block) {
        ASSERT_EQ(RequestBlock(0, block), 0) << "block " << block;
        ASSERT_EQ(reply_, ExpectedReply(block)) << "block " << block;
    }
    std::vector<int> all(64);
    for (int i = 0; i < 64; ++i) all[static_cast<std::size_t>(i)] = i + 1;
    // An exact match of the list also shows that no block was asked for twice; a repeat would
    // otherwise hide a failed first attempt.
    EXPECT_EQ(device_->RequestedBlocks(), all);
    EXPECT_TRUE(boxes_.Shown().empty());
}

TEST_F(ExchangeOverPty, TalksToTheAddressOfTheDeviceIndex) {
    // A different seed from the fixture's archive, so that data from the wrong device would not
    // match.
    const sim::Archive other = sim::GenerateArchive(99);
    sim::Device& last = simulator_.GetBus().AddDevice(31, other);
    Open();
    ASSERT_EQ(RequestBlock(30, 1), 0);
    EXPECT_EQ(reply_[0], 31);
    // Leaves out the 3 head bytes and the 2 CRC bytes; the 128 between them are the start of the
    // archive, where block 1 lies.
    EXPECT_TRUE(std::equal(reply_.begin() + 3, reply_.end() - 2, other.begin()));
    EXPECT_EQ(last.ValidRequests(), 1);
    EXPECT_EQ(device_->ValidRequests(), 0);
}

TEST_F(ExchangeOverPty, ASilentDeviceIsNoReplyAfterTheStageOneRepeats) {
    device_->SetFault(Fault::Silence());
    Open();
    ShortTimeouts();
    // The budget counts all attempts, the first included: 3 means three requests, not one and
    // three repeats.
    exchange_.Repeats1 = 3;
    EXPECT_EQ(RequestBlock(0, 1), kResultNoReply);
    EXPECT_EQ(device_->ValidRequests(), exchange_.Repeats1);
}

TEST_F(ExchangeOverPty, NoDeviceAtThatAddressIsNoReply) {
    Open();
    ShortTimeouts();
    exchange_.Repeats1 = 2;
    // Index 4 is address 5, where no device sits. The two ignored frames show that both attempts
    // did go out on the line.
    EXPECT_EQ(RequestBlock(4, 1), kResultNoReply);
    EXPECT_EQ(simulator_.GetBus().IgnoredFrames(), 2);
    EXPECT_EQ(device_->ValidRequests(), 0);
}

struct ExceptionCase {
    const char* name;
    Fault fault;
    int block;
    std::int32_t result;
};

void PrintTo(const ExceptionCase& c, std::ostream* os) { *os << c.name; }

class ExceptionReplies : public ExchangeOverPty,
                         public ::testing::WithParamInterface<ExceptionCase> {};

TEST_P(ExceptionReplies, GiveTheirCodeAtOnce) {
    device_->SetRequestFault(1, GetParam().fault);
    Open();
    EXPECT_EQ(RequestBlock(0, GetParam().block), GetParam().result);
    EXPECT_EQ(device_->ValidRequests(), 1);
    EXPECT_EQ(exchange_.ReplyLength, 5);
    // What was left of that reply (a whole frame's CRC) is dropped by the
    // buffer clearing of the next request, made here, as in the program,
    // after the reply has come in full.
    WaitUntilRepliesSent(1);
    ASSERT_EQ(RequestBlock(0, 9), 0);
    EXPECT_EQ(reply_, ExpectedReply(9));
}

// The device's own code comes back as the result, up to 255. In the last case no fault is set:
// block 65 is one past the end, and the device itself refuses it with code 2.
INSTANTIATE_TEST_SUITE_P(
    Codes, ExceptionReplies,
    ::testing::Values(ExceptionCase{"BusyHeadOnly", Fault::ExceptionReply(6), 1, 6},
                      ExceptionCase{"BusyWholeFrame",
                                    Fault::ExceptionReply(6, sim::ExceptionForm::Whole), 1, 6},
                      ExceptionCase{"Code255", Fault::ExceptionReply(255), 1, 255},
                      ExceptionCase{"BlockOutOfRange", Fault::None(), 65, 2}),
    [](const auto& info) { return std::string(info.param.name); });

// The exchange reads a reply in two stages, the 3-byte head and then the rest. A failure in the
// head spends Repeats1, a failure after it Repeats2.
struct FailureCase {
    const char* name;
    Fault fault;
    std::int32_t result;
    bool stageOne;  // which budget the failure spends
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class FailingReplies : public ExchangeOverPty, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(FailingReplies, EndWithTheLastFailureWhenTheBudgetRunsOut) {
    device_->SetFault(GetParam().fault);
    Open();
    ShortTimeouts();
    // The two budgets differ so that the number of requests, 2 or 3, tells which of them was
    // spent.
    exchange_.Repeats1 = 2;
    exchange_.Repeats2 = 3;
    EXPECT_EQ(RequestBlock(0, 1), GetParam().result);
    EXPECT_EQ(device_->ValidRequests(), GetParam().stageOne ? 2 : 3);
    EXPECT_TRUE(boxes_.Shown().empty());
}

// Partial(2) stops inside the 3-byte head, while Partial(50) gets past it and fails in the rest.
// HeadOnly also fails in the second stage, but with nothing of the rest received it counts as no
// reply, not as an incomplete one. A foreign function code is already refused from the head.
INSTANTIATE_TEST_SUITE_P(
    Kinds, FailingReplies,
    ::testing::Values(
        FailureCase{"BadCrc", Fault::BadCrc(), kResultCrc, false},
        FailureCase{"OneCrcByteWrong", Fault::BadCrc(sim::CrcDamage::HighByte), kResultCrc, false},
        FailureCase{"HeadOnly", Fault::HeadOnly(), kResultNoReply, false},
        FailureCase{"PartialRest", Fault::Partial(50), kResultIncomplete, false},
        FailureCase{"PartialHead", Fault::Partial(2), kResultIncomplete, true},
        FailureCase{"ForeignFunction", Fault::ForeignFunction(0x11), kResultBadReply, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Repeats2 keeps its default of 10 here. The time-outs need no shortening, because a reply with a
// wrong CRC still arrives in full.
TEST_F(ExchangeOverPty, BadCrcWithDefaultBudgetsIsTenAttempts) {
    device_->SetFault(Fault::BadCrc());
    Open();
    EXPECT_EQ(RequestBlock(0, 1), kResultCrc);
    EXPECT_EQ(device_->ValidRequests(), 10);
}

TEST_F(ExchangeOverPty, AFailureThatPassesIsRepeatedAndSucceeds) {
    // The last argument is how many times the fault strikes. Block 7 is silent once and block 8
    // garbled twice, which makes two requests for 7 and three for 8.
    device_->SetBlockFault(7, Fault::Silence(), 1);
    device_->SetBlockFault(8, Fault::BadCrc(), 2);
    Open();
    ShortTimeouts();
    ASSERT_EQ(RequestBlock(0, 7), 0);
    EXPECT_EQ(reply_, ExpectedReply(7));
    ASSERT_EQ(RequestBlock(0, 8), 0);
    EXPECT_EQ(reply_, ExpectedReply(8));
    EXPECT_EQ(device_->RequestedBlocks(), (std::vector<int>{7, 7, 8, 8, 8}));
}

// What a failed attempt leaves unread (the rest of a refused reply, a reply
// that came late) must not be read as the next attempt's reply: a request
// to a device that answers its repeat correctly succeeds, and each block
// gets its own data.
TEST_F(ExchangeOverPty, AGarbledFunctionByteCostsOneRepeat) {
    // The reply is refused on its head, so the bytes after the head are what the repeat must not
    // pick up. Block 8 then shows that nothing was left over for the next request either.
    device_->SetRequestFault(1, Fault::ForeignFunction());
    Open();
    ShortTimeouts();
    ASSERT_EQ(RequestBlock(0, 7), 0);
    EXPECT_EQ(reply_, ExpectedReply(7));
    ASSERT_EQ(RequestBlock(0, 8), 0);
    EXPECT_EQ(reply_, ExpectedReply(8));
}

TEST_F(ExchangeOverPty, ALateReplyIsNotTakenForTheNextBlock) {
    // Later than the read time-out (a busy machine may stretch its 100 ms,
    // not by that much), within the failure pause: were it taken, the
    // repeat would read the late reply, and the repeat's own reply would
    // then be read as the next block's, with a matching CRC.
    device_->SetRequestFault(1, Fault::Delay(std::chrono::milliseconds(250)));
    Open();
    port_.Timeouts.ReadTotalMultiplier = 0;
    port_.Timeouts.ReadTotalConstant = 100;
    for (int block = 7; block <= 9; ++block) {
        ASSERT_EQ(RequestBlock(0, block), 0) << "block " << block;
        EXPECT_EQ(reply_, ExpectedReply(block)) << "block " << block;
    }
}

// Open is left out on purpose; the request must end with its own result and send nothing to the
// device.
TEST_F(ExchangeOverPty, RequestOnAClosedPortIs256) {
    EXPECT_EQ(RequestBlock(0, 1), kResultPortClosed);
    EXPECT_EQ(device_->ValidRequests(), 0);
}

class PortThatWillNotOpen : public ExchangeOverPty {
  protected:
    // Applies the settings itself, so whatever keeps the port from opening must be in place before
    // the call. One failed opening has to give exactly one message box and one request to close.
    void ExpectPortLostOnce() {
        EXPECT_EQ(exchange_.ApplySettings(), -1);
        EXPECT_FALSE(port_.Connected());
        // Has to be an assertion that stops, since front() on an empty list is undefined.
        ASSERT_EQ(boxes_.Shown().size(), 1u);
        const ShownMessage& box = boxes_.Shown().front();
        EXPECT_EQ(box.text, kPortLost);
        EXPECT_EQ(box.caption, "Ошибка");
        EXPECT_EQ(box.icon, MessageIcon::Error);
        EXPECT_EQ(box.buttons, MessageButtons::Ok);
        EXPECT_EQ(closeRequests_, 1);
    }
};

TEST_F(PortThatWillNotOpen, HeldByAnotherPort) {
    TComPort holder;
    holder.Port = simulator_.PortPath();
    // A serial port is opened for one owner at a time, so while the holder lives the exchange
    // finds the line busy.
    holder.Open();
    ExpectPortLostOnce();
}

TEST_F(PortThatWillNotOpen, Missing) {
    // Replaces the working path that SetUp stored; the simulator keeps running, but nothing leads
    // to it.
    ASSERT_TRUE(SetFixedText(exchange_.PortName, "/dev/pts/does-not-exist"));
    ExpectPortLostOnce();
}

}  // namespace
