// The read command and the history over the real serial path: the device
// simulator on a pseudo-terminal, a virtual clock for the moment of each
// read. Two reads across midnight with the device's clock ahead, a read
// that reads no block, and a read of another device into the file with the
// restore that undoes it. Linux only: it needs a pseudo-terminal.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "archive/archive_commands.h"
#include "archive/archive_restore.h"
#include "archive/archive_result.h"
#include "archive/history_dates.h"
#include "archive/history_store.h"
#include "archive/history_update.h"
#include "exchange/comportclass.h"
#include "history_test_support.h"
#include "platform/utf8_path.h"
#include "serial/comport.h"
#include "sim/simulator.h"
#include "support/scripted.h"
#include "support/sim_exchange.h"
#include "support/virtual_clock.h"

namespace {

using namespace history_test;

sim::Archive SimArchiveOf(const std::vector<std::uint8_t>& device) {
    sim::Archive archive{};
    std::copy(device.begin(), device.end(), archive.begin());
    return archive;
}

class HistoryReads : public ::testing::Test {
  protected:
    HistoryReads() : simulator(sim_exchange::Line()) {}

    void SetUp() override {
        device = &simulator.GetBus().AddDevice(1);
        other = &simulator.GetBus().AddDevice(2);
        ASSERT_TRUE(sim_exchange::OpenOnSimulator(exchange, port, simulator));
        // A never-filled archive file, as the create command leaves it.
        WriteBytes(archive, Bytes(kArchiveFileSize, 0xFF));
    }

    void TearDown() override {
        port.Close();
        simulator.Stop();
    }

    ArchiveResult ReadAt(const LocalDateTime& moment, int deviceIndex = 0) {
        clock.SetNow(moment);
        return ReadArchive({.exchange = exchange,
                            .deviceIndex = deviceIndex,
                            .fileName = Utf8Of(archive),
                            .clock = &clock});
    }

    std::vector<HistoryRecord> Shown() {
        auto opened = HistoryStore::Open(HistoryPathFor(archive), HistoryAccess::Look);
        EXPECT_TRUE(opened);
        if (!opened) return {};
        return opened.value->AllRecords().value;
    }

    std::vector<StoredRecord> Stored() {
        auto opened = HistoryStore::Open(HistoryPathFor(archive), HistoryAccess::Look);
        EXPECT_TRUE(opened);
        if (!opened) return {};
        return opened.value->Check(Moment(2030, 1, 1)).value.mend.removed;
    }

    sim::Simulator simulator;
    sim::Device* device = nullptr;
    sim::Device* other = nullptr;
    TComPort port;
    ScriptedMessageBoxes messages;
    VirtualClock clock;
    TComPortClass exchange{port, messages, clock};
    Folder folder;
    fs::path archive = folder / "котельная 3.dat";
};

// Every 30 minutes up to 23:00 15.01.2027 (1020 records), then 23:30 and,
// with the device's clock half an hour ahead, 00:02 16.01.
std::vector<HistoryRecord> MidnightTimeline() {
    std::vector<HistoryRecord> timeline;
    const long lastDay = DayNumber({2027, 1, 15});
    for (int i = 0; i < 1'020; ++i) {
        const long minutes = lastDay * 1440 + 23 * 60 - (1'019 - i) * 30L;
        const HistoryDate date = DateOfDayNumber(minutes / 1440);
        timeline.push_back(
            Record(date.year, date.month, date.day, static_cast<int>(minutes % 1440 / 60),
                   static_cast<int>(minutes % 60), 0, static_cast<std::uint8_t>(i % 250),
                   static_cast<std::uint8_t>(i / 250), 3));
    }
    timeline.push_back(Record(2027, 1, 15, 23, 30, 0, 201, 11, 7));
    timeline.push_back(Record(2027, 1, 16, 0, 2, 0, 202, 12, 7));
    return timeline;
}

TEST_F(HistoryReads, TwoReadsAcrossMidnightWithTheClockAheadKeepEachRecordOnce) {
    const std::vector<HistoryRecord> timeline = MidnightTimeline();
    ASSERT_EQ(timeline[1'019].hour, 23);
    ASSERT_EQ(timeline[1'019].minute, 0);
    ASSERT_EQ(timeline[1'019].day, 15);

    device->SetArchive(SimArchiveOf(DeviceArchive(timeline, 1'019)));
    const ArchiveResult first = ReadAt(Moment(2027, 1, 15, 23, 5));
    ASSERT_EQ(first.outcome, ArchiveOutcome::Completed);
    ASSERT_TRUE(first.history && first.history->updated) << first.history->problem;
    EXPECT_EQ(first.history->added, 1'020);

    device->SetArchive(SimArchiveOf(DeviceArchive(timeline, 1'021)));
    const ArchiveResult second = ReadAt(Moment(2027, 1, 15, 23, 55));
    ASSERT_EQ(second.outcome, ArchiveOutcome::Matched);
    ASSERT_TRUE(second.history && second.history->updated) << second.history->problem;
    EXPECT_EQ(second.history->added, 2);

    const std::vector<HistoryRecord> shown = Shown();
    EXPECT_EQ(shown.size(), 1'022u);
    EXPECT_EQ(shown, timeline);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(), Record(2027, 1, 16, 0, 2, 0, 202, 12, 7));
    EXPECT_TRUE(Stored().empty());
}

// A read whose first block fails (the device answers it with an
// exception): the file keeps its records and the history neither takes
// them again nor records a read.
TEST_F(HistoryReads, AReadThatReadNoBlockAddsNothing) {
    const std::vector<HistoryRecord> timeline = MidnightTimeline();
    device->SetArchive(SimArchiveOf(DeviceArchive(timeline, 1'019)));
    ASSERT_TRUE(ReadAt(Moment(2027, 1, 15, 23, 5)).history->updated);
    const Bytes before = history_test::ReadBytes(HistoryPathFor(archive));

    device->SetBlockFault(1, sim::Fault::ExceptionReply());
    const ArchiveResult failed = ReadAt(Moment(2028, 1, 15, 23, 5));

    EXPECT_EQ(failed.outcome, ArchiveOutcome::ExchangeFailed);
    EXPECT_EQ(failed.blocksRead, 0);
    EXPECT_FALSE(failed.history);
    EXPECT_EQ(history_test::ReadBytes(HistoryPathFor(archive)), before);
}

// A read of device 2 into device 1's file: the read keeps a copy of the
// file before it, and the history keeps device 2's records apart, showing
// device 1's. The restore from the copy takes out what the slip brought,
// when asked, and the history is as it was before the slip.
TEST_F(HistoryReads, AReadOfAnotherDeviceStaysApartAndItsRestoreTakesItOut) {
    const std::vector<HistoryRecord> timeline = MidnightTimeline();
    device->SetArchive(SimArchiveOf(DeviceArchive(timeline, 1'019)));
    ASSERT_TRUE(ReadAt(Moment(2027, 1, 15, 23, 5)).history->updated);
    const std::vector<HistoryRecord> before = Shown();
    auto reads = [&] {
        auto opened = HistoryStore::Open(HistoryPathFor(archive), HistoryAccess::Look);
        return opened ? opened.value->Reads().value.size() : 0u;
    };
    const std::size_t readsBefore = reads();

    other->SetArchive(sim::GenerateArchive(5));
    const ArchiveResult slip = ReadAt(Moment(2027, 1, 16, 9, 0), 1);
    ASSERT_EQ(slip.outcome, ArchiveOutcome::Completed);
    ASSERT_FALSE(slip.backupPath.empty());
    ASSERT_TRUE(slip.history && slip.history->updated) << slip.history->problem;
    EXPECT_EQ(slip.history->added, 1'020);

    {
        auto opened = HistoryStore::Open(HistoryPathFor(archive), HistoryAccess::Look);
        ASSERT_TRUE(opened);
        const auto devices = opened.value->Devices();
        ASSERT_TRUE(devices);
        EXPECT_EQ(devices.value.own, 1);
        ASSERT_EQ(devices.value.others.size(), 1u);
        EXPECT_EQ(devices.value.others[0], std::make_pair(2, std::int64_t{1'020}));
        EXPECT_EQ(OtherDevicesText(devices.value),
                  "в истории есть записи другого устройства (устройство 2: 1020), показаны "
                  "записи устройства 1");
    }
    EXPECT_EQ(Shown(), before);

    std::vector<std::string> asked;
    const ArchiveResult restored = RestoreArchiveFromCopy(
        PathFromUtf8(slip.backupPath), SystemFileSystem(),
        [](const ArchiveResult&) { return true; },
        [&](const HistoryReadToUndo& read) {
            asked.push_back(TakeOutOfHistoryQuestionText(read));
            return true;
        });

    ASSERT_EQ(restored.outcome, ArchiveOutcome::Restored);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0],
              "Убрать из истории записи, которые принесло чтение устройства 2 от 16.01.2027 "
              "09:00:00 (записей: 1020)?");
    EXPECT_EQ(restored.historyNote, "из истории убрано записей: 1020");
    EXPECT_THAT(ArchiveOutcomeText(restored),
                ::testing::EndsWith("; из истории убрано записей: 1020"));
    EXPECT_EQ(Shown(), before);
    EXPECT_EQ(reads(), readsBefore);
    auto opened = HistoryStore::Open(HistoryPathFor(archive), HistoryAccess::Look);
    ASSERT_TRUE(opened);
    EXPECT_TRUE(opened.value->Devices().value.others.empty());
}

// Declined, the history keeps what the slip brought, apart as before.
TEST_F(HistoryReads, ARestoreWhoseQuestionIsDeclinedKeepsTheHistory) {
    const std::vector<HistoryRecord> timeline = MidnightTimeline();
    device->SetArchive(SimArchiveOf(DeviceArchive(timeline, 1'019)));
    ASSERT_TRUE(ReadAt(Moment(2027, 1, 15, 23, 5)).history->updated);
    other->SetArchive(sim::GenerateArchive(5));
    const ArchiveResult slip = ReadAt(Moment(2027, 1, 16, 9, 0), 1);
    ASSERT_FALSE(slip.backupPath.empty());
    const Bytes history = history_test::ReadBytes(HistoryPathFor(archive));

    const ArchiveResult restored = RestoreArchiveFromCopy(
        PathFromUtf8(slip.backupPath), SystemFileSystem(),
        [](const ArchiveResult&) { return true; }, [](const HistoryReadToUndo&) { return false; });

    ASSERT_EQ(restored.outcome, ArchiveOutcome::Restored);
    EXPECT_EQ(restored.historyNote, "");
    EXPECT_EQ(history_test::ReadBytes(HistoryPathFor(archive)), history);
}

}  // namespace
