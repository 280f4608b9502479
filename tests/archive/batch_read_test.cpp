// The batch read: the device list it takes, and the devices of one bus read
// one after another into their own files. The read runs the real serial
// port component over a pseudo-terminal against the device simulator; real
// files in a temporary folder. The batch dialog of the window is tested in
// tests/ui, the command line's `batch` in tests/cli.
// Linux only: it needs a pseudo-terminal and the Qt serial component.

#include "archive/batch_read.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "archive_test_support.h"
#include "exchange/comportclass.h"
#include "serial/comport.h"
#include "sim/simulator.h"
#include "support/scripted.h"
#include "support/sim_exchange.h"
#include "support/sim_replies.h"
#include "support/virtual_clock.h"

namespace archive_test {
namespace {

// ------------------------------------------------------------- the device list

struct ListCase {
    const char* text;
    // Nothing: the text is refused.
    std::optional<std::vector<int>> devices;
};

void PrintTo(const ListCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class DeviceList : public ::testing::TestWithParam<ListCase> {};

TEST_P(DeviceList, GivesTheDevicesInTheOrderWrittenOrNothing) {
    EXPECT_EQ(ParseDeviceList(GetParam().text), GetParam().devices);
}

using List = std::vector<int>;
const ListCase kListCases[] = {
    // Numbers, ranges and both, in the order given.
    {"1", List{1}},
    {"31", List{31}},
    {"1,3-5,9", List{1, 3, 4, 5, 9}},
    {"9,3-5,1", List{9, 3, 4, 5, 1}},
    {"3-3", List{3}},
    {"1-31",
     [] {
         List all(31);
         for (int i = 0; i < 31; ++i) all[static_cast<std::size_t>(i)] = i + 1;
         return all;
     }()},
    // Leading zeros, as in the file names.
    {"05", List{5}},
    {"000000001", List{1}},
    // Out of 1..31.
    {"0", std::nullopt},
    {"32", std::nullopt},
    {"0-3", std::nullopt},
    {"30-32", std::nullopt},
    {"0000000001", std::nullopt},  // ten digits
    {"99999999999999999999", std::nullopt},
    // A device twice, also through a range.
    {"1,1", std::nullopt},
    {"1-3,2", std::nullopt},
    {"2-4,1-2", std::nullopt},
    // Ranges that do not ascend or are open.
    {"5-3", std::nullopt},
    {"1-", std::nullopt},
    {"-1", std::nullopt},
    {"1-2-3", std::nullopt},
    // Blanks and empty items.
    {"", std::nullopt},
    {" ", std::nullopt},
    {" 1", std::nullopt},
    {"1, 2", std::nullopt},
    {"1 - 3", std::nullopt},
    {",1", std::nullopt},
    {"1,", std::nullopt},
    {"1,,2", std::nullopt},
    // Anything else.
    {"a", std::nullopt},
    {"1;2", std::nullopt},
    {"+1", std::nullopt},
    {"1.5", std::nullopt},
    {"0x1", std::nullopt},
    {"١", std::nullopt},  // an Arabic-Indic digit
};

INSTANTIATE_TEST_SUITE_P(Table, DeviceList, ::testing::ValuesIn(kListCases));

TEST(BatchFileName, HasTwoDigits) {
    EXPECT_EQ(BatchFileName(1), "device-01.dat");
    EXPECT_EQ(BatchFileName(31), "device-31.dat");
}

// ------------------------------------------------------------- over the simulator

// Notes what the batch told, in order, and stops it when asked to.
class NotingBatchListener : public BatchReadListener {
  public:
    void DeviceStarting(int device, const std::string& path) override {
        events.push_back("starting " + std::to_string(device) + " " + path);
    }
    ReadListener& DeviceListener(int /*device*/) override { return read; }
    void DeviceDone(const BatchDeviceResult& result) override {
        events.push_back("done " + std::to_string(result.device));
        ++devicesDone;
    }
    bool StopRequested() override { return stopAfter > 0 && devicesDone >= stopAfter; }

    ReadListener read;
    std::vector<std::string> events;
    int devicesDone = 0;
    int stopAfter = 0;
};

class BatchReadOverPty : public ::testing::Test {
  protected:
    BatchReadOverPty() : simulator(sim_exchange::Line()) {}

    void SetUp() override {
        device1 = &simulator.GetBus().AddDevice(1, archive1);
        device3 = &simulator.GetBus().AddDevice(3, archive3);
        ASSERT_TRUE(sim_exchange::OpenOnSimulator(exchange, port, simulator));
        // A device that is not there costs the whole budget of repeats:
        // short time-outs keep that brief, and still far above a reply's time.
        port.Timeouts.ReadTotalMultiplier = 0;
        port.Timeouts.ReadTotalConstant = 300;
    }

    void TearDown() override {
        port.Close();
        simulator.Stop();
    }

    BatchReadResult Batch(const std::vector<int>& devices) {
        return BatchRead(exchange, devices, dir.Path(), listener);
    }

    // The archive files in the folder (a history may lie beside each).
    std::vector<std::string> ArchiveFiles() const {
        std::vector<std::string> names = dir.Names();
        std::erase_if(names, [](const std::string& name) { return !name.ends_with(".dat"); });
        return names;
    }

    const sim::Archive archive1 = sim::GenerateArchive(31);
    const sim::Archive archive3 = sim::GenerateArchive(33);
    sim::Simulator simulator;
    sim::Device* device1 = nullptr;
    sim::Device* device3 = nullptr;
    sim_exchange::BreakablePort port;
    ScriptedMessageBoxes messages;
    VirtualClock clock;
    TComPortClass exchange{port, messages, clock};
    NotingBatchListener listener;
    TempDir dir;
};

TEST_F(BatchReadOverPty, EachDeviceHasItsOwnFileAndOutcome) {
    const BatchReadResult batch = Batch({1, 2, 3});

    ASSERT_EQ(batch.devices.size(), 3u);
    const BatchDeviceResult& first = batch.devices[0];
    EXPECT_EQ(first.device, 1);
    EXPECT_EQ(first.path, dir / "device-01.dat");
    EXPECT_TRUE(first.created);
    EXPECT_TRUE(first.Done());
    EXPECT_EQ(first.archive.outcome, ArchiveOutcome::Completed);
    EXPECT_EQ(first.archive.deviceIndex, 0);
    EXPECT_EQ(first.archive.appended, 1020);
    EXPECT_TRUE(sim_test::HoldsWholeArchive(first.path, archive1));

    // The absent device: its new file, into which nothing came, is gone.
    const BatchDeviceResult& absent = batch.devices[1];
    EXPECT_EQ(absent.path, dir / "device-02.dat");
    EXPECT_TRUE(absent.created);
    EXPECT_FALSE(absent.Done());
    EXPECT_EQ(absent.archive.outcome, ArchiveOutcome::ExchangeFailed);
    EXPECT_EQ(absent.archive.exchangeCode, kResultNoReply);
    EXPECT_TRUE(absent.removed);
    EXPECT_EQ(BatchDeviceOutcome(absent), "файл создан; ошибка: устройство 2 " +
                                              simulator.PortPath() +
                                              " не отвечает на запрос; файл удален: в него "
                                              "ничего не прочитано");

    const BatchDeviceResult& third = batch.devices[2];
    EXPECT_EQ(third.path, dir / "device-03.dat");
    EXPECT_TRUE(third.Done());
    EXPECT_TRUE(sim_test::HoldsWholeArchive(third.path, archive3));

    EXPECT_EQ(batch.done, 2u);
    EXPECT_EQ(batch.requested, 3u);
    EXPECT_FALSE(batch.stoppedBefore);
    EXPECT_EQ(BatchSummaryLine(batch), "Прочитано устройств: 2 из 3");
    EXPECT_EQ(ArchiveFiles(), (std::vector<std::string>{"device-01.dat", "device-03.dat"}));
    EXPECT_EQ(listener.events, (std::vector<std::string>{"starting 1 " + first.path, "done 1",
                                                         "starting 2 " + absent.path, "done 2",
                                                         "starting 3 " + third.path, "done 3"}));
    // Nothing in boxes: every failure is in the results.
    EXPECT_TRUE(messages.Shown().empty());
}

TEST_F(BatchReadOverPty, AFileThatWasThereIsReadIntoAndKept) {
    WriteFile(dir / "device-02.dat", NeverFilledFile());
    ASSERT_EQ(Batch({1}).done, 1u);
    device1->ResetCounters();

    const BatchReadResult batch = Batch({1, 2});

    ASSERT_EQ(batch.devices.size(), 2u);
    // Only what is new, which is nothing, after one block.
    EXPECT_FALSE(batch.devices[0].created);
    EXPECT_TRUE(batch.devices[0].Done());
    EXPECT_EQ(batch.devices[0].archive.appended, 0);
    EXPECT_EQ(device1->RequestedBlocks(), std::vector<int>{1});
    // The absent device's file was the user's: it stays as it was.
    EXPECT_FALSE(batch.devices[1].created);
    EXPECT_FALSE(batch.devices[1].removed);
    EXPECT_EQ(ImageOf(ReadFile(dir / "device-02.dat")).Ring, ImageOf(NeverFilledFile()).Ring);
    EXPECT_EQ(ArchiveFiles(), (std::vector<std::string>{"device-01.dat", "device-02.dat"}));
}

TEST_F(BatchReadOverPty, ABusyDeviceKeepsItsNewFileForTheNextRead) {
    device3->SetBlockFault(1, sim::Fault::ExceptionReply(sim::kExceptionBusy));

    const BatchReadResult batch = Batch({3});

    ASSERT_EQ(batch.devices.size(), 1u);
    EXPECT_TRUE(batch.devices[0].created);
    EXPECT_FALSE(batch.devices[0].Done());
    EXPECT_EQ(batch.devices[0].archive.exchangeCode, kResultDeviceBusy);
    EXPECT_FALSE(batch.devices[0].removed);
    EXPECT_EQ(ImageOf(ReadFile(dir / "device-03.dat")).Ring, ImageOf(NeverFilledFile()).Ring);
}

TEST_F(BatchReadOverPty, AStopBetweenDevicesEndsTheBatchThere) {
    listener.stopAfter = 1;

    const BatchReadResult batch = Batch({1, 3});

    ASSERT_EQ(batch.devices.size(), 1u);
    EXPECT_TRUE(batch.devices[0].Done());
    EXPECT_EQ(batch.stoppedBefore, 3);
    EXPECT_EQ(batch.done, 1u);
    EXPECT_EQ(batch.requested, 2u);
    EXPECT_EQ(BatchSummaryLine(batch), "Прочитано устройств: 1 из 2");
    EXPECT_EQ(device3->ValidRequests(), 0);
    EXPECT_EQ(ArchiveFiles(), std::vector<std::string>{"device-01.dat"});
}

TEST_F(BatchReadOverPty, ALostPortSkipsTheDevicesAfter) {
    port.failAtWrite = 1;

    const BatchReadResult batch = Batch({1, 3});

    ASSERT_EQ(batch.devices.size(), 2u);
    const BatchDeviceResult& lost = batch.devices[0];
    EXPECT_TRUE(lost.interrupted);
    EXPECT_NE(lost.interruption.find("устройство отключено"), std::string::npos)
        << lost.interruption;
    EXPECT_TRUE(lost.removed);
    const BatchDeviceResult& skipped = batch.devices[1];
    EXPECT_TRUE(skipped.skipped);
    EXPECT_EQ(BatchDeviceOutcome(skipped), "не прочитано: COM-порт отключен");
    EXPECT_EQ(batch.done, 0u);
    EXPECT_EQ(device3->ValidRequests(), 0);
    EXPECT_TRUE(ArchiveFiles().empty());
}

// A cable pulled at block 20 of the first device: its new file keeps the
// 19 blocks read instead of being removed as empty, its words say where the
// read stopped, and the devices after it are skipped.
TEST_F(BatchReadOverPty, APulledCableAtBlock20KeepsTheNineteenBlocksRead) {
    device1->SetBlockFault(20, sim::Fault::HangUp());

    const BatchReadResult batch = Batch({1, 3});

    ASSERT_EQ(batch.devices.size(), 2u);
    const BatchDeviceResult& lost = batch.devices[0];
    EXPECT_TRUE(lost.interrupted);
    EXPECT_EQ(lost.archive.outcome, ArchiveOutcome::PortLost);
    EXPECT_EQ(lost.archive.blocksRead, 19);
    EXPECT_FALSE(lost.removed);
    EXPECT_TRUE(sim_test::HoldsBlocksBefore(lost.path, archive1, 20));
    const std::string words = BatchDeviceOutcome(lost);
    const std::string start = "файл создан; ошибка: Чтение из порта " + simulator.PortPath() +
                              ": устройство отключено (ошибка 5); чтение прервано на блоке 20 из "
                              "64 (прочитано блоков: 19); Добавлено записей: 304, с ";
    EXPECT_EQ(words.substr(0, start.size()), start);
    EXPECT_TRUE(batch.devices[1].skipped);
    EXPECT_EQ(device3->ValidRequests(), 0);
    EXPECT_EQ(ArchiveFiles(), std::vector<std::string>{"device-01.dat"});
    // The hung-up line fails the component's close too; the exchange
    // closes it quietly.
    exchange.ClosePort();
}

}  // namespace
}  // namespace archive_test
