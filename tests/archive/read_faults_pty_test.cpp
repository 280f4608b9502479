// The read command against a device that answers late, or answers with
// something that is not a block: the real serial port component over a
// pseudo-terminal, the exchange with its real pauses, time-outs and
// repeats, and a real archive file. However the timing falls, a record
// never lands in a slot that is not its own: the read either takes the
// whole archive, or ends with an exchange error and keeps only the blocks
// it got.
// Linux only: it needs a pseudo-terminal and the Qt serial component.

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "archive/archive_commands.h"
#include "archive/archive_format.h"
#include "archive/archive_result.h"
#include "archive_test_support.h"
#include "exchange/comportclass.h"
#include "platform/clock.h"
#include "serial/comport.h"
#include "sim/simulator.h"
#include "support/scripted.h"

namespace {

using archive_test::Bytes;
using sim::Fault;

// What a fault-free read leaves in a never-filled file: device record p in
// the slot at byte 8184 - 8p, the four oldest as end markers, offset 0.
ArchiveImage FaultFreeImage(const sim::Archive& archive) {
    ArchiveImage image;
    image.NextWriteOffset = 0;
    for (int p = 0; p < 1024; ++p) {
        ArchiveRecord record = ToStoredForm(RecordFromBytes(archive.data() + p * kRecordSize));
        if (p >= 1020) record.Data0 = 0xFF;
        image.SlotAt(8184 - 8 * p) = record;
    }
    return image;
}

enum class Outcome {
    Whole,          // the whole archive, as without the fault
    WholeOrWarned,  // that, or a warning and only the blocks before the fault
    ReceiveError,   // the 128 message, and only the blocks before the fault
};

struct FaultCase {
    std::string name;
    int block;
    Fault fault;
    int times;  // sim::Device::kEveryTime: every request of the block
    Outcome outcome;
    // How often the faulty block is asked for; 0: not looked at.
    int requestsOfBlock = 0;
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class ReadWithFault : public ::testing::TestWithParam<FaultCase> {
  protected:
    void SetUp() override {
        device_ = &simulator_.GetBus().AddDevice(1, archive_);
        device_->SetBlockFault(GetParam().block, GetParam().fault, GetParam().times);
        simulator_.StartPty();

        // The program's own settings: pause, budgets and time-outs as the
        // window starts with them.
        ASSERT_TRUE(SetFixedText(exchange_.BaudText, "115200"));
        ASSERT_TRUE(SetFixedText(exchange_.ParityText, "N"));
        ASSERT_TRUE(SetFixedText(exchange_.StopBitsText, "2"));
        ASSERT_TRUE(SetFixedText(exchange_.PortName, simulator_.PortPath()));
        ASSERT_EQ(exchange_.ApplySettings(), 0);

        file_ = dir_ / "archive.dat";
        archive_test::WriteFile(file_, archive_test::NeverFilledFile());
    }

    void TearDown() override {
        port_.Close();
        simulator_.Stop();
    }

    ArchiveOutcome Read() {
        result_ = ReadArchive({.exchange = exchange_, .fileName = file_});
        return result_.outcome;
    }

    // After a read that ended early: the blocks before the one that failed
    // in their own slots, every other slot as it was.
    void ExpectOnlyBlocksBefore(int failedBlock) {
        const ArchiveImage image = archive_test::ImageOf(archive_test::ReadFile(file_));
        const ArchiveImage whole = FaultFreeImage(archive_);
        const ArchiveImage before = archive_test::ImageOf(archive_test::NeverFilledFile());
        const int taken = (failedBlock - 1) * 16;
        EXPECT_EQ(image.NextWriteOffset, 8192 - 8 * taken);
        for (int slot = 0; slot < 1024; ++slot) {
            const bool filled = slot >= 1024 - taken;
            const ArchiveRecord& expected = filled ? whole.Ring[slot] : before.Ring[slot];
            ASSERT_EQ(image.Ring[slot], expected) << "slot " << slot;
        }
    }

    // The read ended with an exchange error for device 1, told in the
    // exchange's words, and still wrote its file back.
    void ExpectWarningThenDone(const std::string& tail) {
        EXPECT_NE(result_.exchangeCode, kResultOk);
        const std::string warning = ArchiveFailureText(result_);
        const std::string device = "устройство 1 " + simulator_.PortPath();
        EXPECT_EQ(warning.substr(0, device.size()), device);
        if (!tail.empty()) {
            EXPECT_EQ(warning, device + tail);
        }
        EXPECT_TRUE(WroteArchiveFile(result_));
        EXPECT_TRUE(messages_.Shown().empty());
    }

    void ExpectWhole() {
        EXPECT_TRUE(messages_.Shown().empty());
        EXPECT_EQ(archive_test::ReadFile(file_), archive_test::FileOf(FaultFreeImage(archive_)));
    }

    const sim::Archive archive_ = sim::GenerateArchive(21);
    sim::Simulator simulator_{sim::LineSettings{115200, 'N', 2}};
    sim::Device* device_ = nullptr;
    TComPort port_;
    ScriptedMessageBoxes messages_;
    SystemClock clock_;
    TComPortClass exchange_{port_, messages_, clock_, [this] { ++closeRequests_; }};
    archive_test::TempDir dir_;
    std::string file_;
    ArchiveResult result_;
    int closeRequests_ = 0;
};

TEST_P(ReadWithFault, NeverPutsARecordInTheWrongSlot) {
    const FaultCase& c = GetParam();
    const ArchiveOutcome outcome = Read();

    switch (c.outcome) {
        case Outcome::Whole:
            EXPECT_EQ(outcome, ArchiveOutcome::Completed);
            ExpectWhole();
            break;
        case Outcome::WholeOrWarned:
            RecordProperty("outcome", outcome == ArchiveOutcome::Completed ? "whole" : "warned");
            if (outcome == ArchiveOutcome::Completed) {
                ExpectWhole();
            } else {
                EXPECT_EQ(outcome, ArchiveOutcome::ExchangeFailed);
                ExpectWarningThenDone("");
                ExpectOnlyBlocksBefore(c.block);
            }
            break;
        case Outcome::ReceiveError:
            EXPECT_EQ(outcome, ArchiveOutcome::ExchangeFailed);
            ExpectWarningThenDone(" ошибка приема данных ");
            ExpectOnlyBlocksBefore(c.block);
            break;
    }
    if (c.requestsOfBlock > 0) {
        const std::vector<int> asked = device_->RequestedBlocks();
        EXPECT_EQ(std::count(asked.begin(), asked.end(), c.block), c.requestsOfBlock);
    }
    EXPECT_EQ(closeRequests_, 0);
}

constexpr int kEvery = sim::Device::kEveryTime;

// A reply later than the head time-out (1.3 s), landing in the failure
// pause, in the wait for a quiet line or in a repeat's read, on the first,
// a middle and the last block. Late once, the read must take everything;
// late every time, it may also give up with a warning.
std::vector<FaultCase> LateReplyCases() {
    std::vector<FaultCase> cases;
    const int delays[] = {1400, 1500, 2000, 2500, 3000, 4000, 5000};
    for (const int block : {1, 32, 64}) {
        for (const int ms : delays) {
            cases.push_back(
                {"Block" + std::to_string(block) + "LateOnce" + std::to_string(ms) + "ms", block,
                 Fault::Delay(std::chrono::milliseconds(ms)), 1, Outcome::Whole});
        }
    }
    for (const int ms : delays) {
        cases.push_back({"Block32LateEveryTime" + std::to_string(ms) + "ms", 32,
                         Fault::Delay(std::chrono::milliseconds(ms)), kEvery,
                         Outcome::WholeOrWarned});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(LateReplies, ReadWithFault, ::testing::ValuesIn(LateReplyCases()),
                         [](const auto& info) { return info.param.name; });

// Replies that pass the CRC but are no block of this device: once, the
// repeat takes the block; every time, the stage-1 budget (5) runs out and
// the read ends with code 128.
INSTANTIATE_TEST_SUITE_P(
    NotABlock, ReadWithFault,
    ::testing::Values(
        FaultCase{"ExceptionCodeZeroOnce", 5, Fault::ExceptionReply(0), 1, Outcome::Whole, 2},
        FaultCase{"ExceptionCodeZeroEveryTime", 5, Fault::ExceptionReply(0), kEvery,
                  Outcome::ReceiveError, 5},
        FaultCase{"ShortCountOnce", 5, Fault::ShortCount(2), 1, Outcome::Whole, 2},
        FaultCase{"ShortCountEveryTime", 5, Fault::ShortCount(2), kEvery, Outcome::ReceiveError, 5},
        FaultCase{"ForeignAddressOnce", 5, Fault::ForeignAddress(), 1, Outcome::Whole, 2},
        FaultCase{"ForeignAddressEveryTime", 5, Fault::ForeignAddress(), kEvery,
                  Outcome::ReceiveError, 5}),
    [](const auto& info) { return info.param.name; });

}  // namespace
