// The two archive commands as values: what a read and a create did, in
// their results, with no one asked and nothing shown. The read runs the
// real serial port component over a pseudo-terminal against the device
// simulator; real files in a temporary folder. The window's sequences of
// the same commands are tested in tests/ui.
// Linux only: it needs a pseudo-terminal and the Qt serial component.

#include "archive/archive_commands.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <ostream>
#include <string>
#include <system_error>
#include <vector>

#include "archive/archive_format.h"
#include "archive/archive_result.h"
#include "archive_test_support.h"
#include "exchange/comportclass.h"
#include "serial/comport.h"
#include "sim/simulator.h"
#include "support/scripted.h"
#include "support/sim_exchange.h"
#include "support/virtual_clock.h"

namespace archive_test {
namespace {

// Equality of error codes compares category as well as value, so an expected error matches only a
// code kept in the generic category.
std::error_code Errno(int error) { return {error, std::generic_category()}; }

// Notes what the read told, in order, and stops it when asked to.
class NotingListener : public ReadListener {
  public:
    void ReadingStarts(int blocks) override {
        events.push_back("starts " + std::to_string(blocks));
    }
    void BlockAsked(int block) override {
        events.push_back("block " + std::to_string(block));
        // StopRequested judges by this number, so a stop depends on blocks asked for, not on
        // answers received.
        lastBlock = block;
    }
    // The event is noted before the hook runs, so the hook already finds the failure in the list.
    // The hook is optional, and calling an empty std::function would throw.
    void RequestFailed(std::int32_t code) override {
        events.push_back("failed " + std::to_string(code));
        if (onFailure) onFailure();
    }
    // Zero means never stop. With stopAfter at 3 the answer turns true once block 3 has been asked
    // for, and the read still finishes that block.
    bool StopRequested() override { return stopAfter > 0 && lastBlock >= stopAfter; }

    std::vector<std::string> events;
    int lastBlock = 0;
    int stopAfter = 0;
    std::function<void()> onFailure;
};

// Fixture that joins the real exchange to a simulated device holding a generated archive. Tests
// arrange the file, the faults and the listener first, then run a command and compare its result
// with the file on disk and with what the device saw.
class ArchiveCommands : public ::testing::Test {
  protected:
    ArchiveCommands() : simulator(sim_exchange::Line()) {}

    void SetUp() override {
        // The device is added as 3 while Read asks for index 2: indexes count from zero, and the
        // failure text names index 2 as device 3.
        device = &simulator.GetBus().AddDevice(3, archive);
        // A fatal failure here makes GoogleTest skip the test body, so no read runs on a port that
        // did not open.
        ASSERT_TRUE(sim_exchange::OpenOnSimulator(exchange, port, simulator));
        file = dir / "arch.dat";
    }

    void TearDown() override {
        // The port is open on the simulator's line, so it is closed before the simulator at the
        // other end stops.
        port.Close();
        simulator.Stop();
    }

    ArchiveResult Read() {
        return ReadArchive({.exchange = exchange,
                            .deviceIndex = 2,
                            .fileName = file,
                            .files = files,
                            .listener = &listener});
    }

    const sim::Archive archive = sim::GenerateArchive(17);
    sim::Simulator simulator;
    // Not owned: it points into the simulator's bus and is null until SetUp has run.
    sim::Device* device = nullptr;
    TComPort port;
    // The exchange's own boxes: no command may show one here.
    ScriptedMessageBoxes messages;
    VirtualClock clock;
    // Built from port, messages and clock, which must stay declared above it because members are
    // constructed in declaration order.
    TComPortClass exchange{port, messages, clock};
    FailingFileSystem files;
    NotingListener listener;
    TempDir dir;
    std::string file;
};

TEST_F(ArchiveCommands, AReadReturnsWhatItDidAndTheImageItWrote) {
    WriteFile(file, NeverFilledFile());

    const ArchiveResult result = Read();

    EXPECT_EQ(result.command, ArchiveCommand::Read);
    EXPECT_EQ(result.outcome, ArchiveOutcome::Completed);
    EXPECT_EQ(result.fileName, file);
    EXPECT_EQ(result.deviceIndex, 2);
    EXPECT_EQ(result.portName, simulator.PortPath());
    EXPECT_EQ(result.blocksRead, 64);
    EXPECT_EQ(result.exchangeCode, kResultOk);
    EXPECT_FALSE(result.fileError);
    EXPECT_EQ(result.appended, 1020);
    EXPECT_EQ(result.newestAppendedSlot, kRingSlots - 1);
    // The image is the file as written: whatever keeps a record of the
    // reads needs no second look at the disk.
    EXPECT_EQ(FileOf(result.image), ReadFile(file));
    EXPECT_EQ(listener.events.front(), "starts 64");
    EXPECT_EQ(listener.events.back(), "block 64");
    // One start and 64 blocks make 65 events. As the first and last are fixed above, a failure
    // told in between would raise the count to 66.
    EXPECT_EQ(listener.events.size(), 65u);
    EXPECT_TRUE(messages.Shown().empty());
}

TEST_F(ArchiveCommands, AFailedRequestIsToldWhileTheFileIsHeldAndThenReturned) {
    // With the fault on block 10, blocks 1 to 9 arrive whole, hence the count of 9 below.
    device->SetBlockFault(10, sim::Fault::ExceptionReply(sim::kExceptionBusy));
    WriteFile(file, NeverFilledFile());
    Bytes fileAtFailure;
    OpenResult otherAtFailure = OpenResult::Failed;
    // The hook runs inside Read, while the command is still at work. It captures locals by
    // reference though the listener outlives them, so no read may follow once this body has ended.
    listener.onFailure = [&] {
        fileAtFailure = ReadFile(file);
        ArchiveFd other(SystemFileSystem(), kNoFile);
        // A second opener asks for the exclusive lock through the system's own file system. Busy
        // is the proof that the read still holds the file when it tells of the failure.
        otherAtFailure = OpenArchiveFile(SystemFileSystem(), file, FileAccess::ReadWrite,
                                         FileCreation::Existing, ArchiveLock::Exclusive, other);
    };

    const ArchiveResult result = Read();

    EXPECT_EQ(result.outcome, ArchiveOutcome::ExchangeFailed);
    EXPECT_EQ(result.exchangeCode, sim::kExceptionBusy);
    EXPECT_EQ(result.blocksRead, 9);
    EXPECT_EQ(listener.events.back(), "failed 6");
    // At the moment of the failure the file still has its old content: the nine blocks are written
    // only after the listener has been told.
    EXPECT_EQ(fileAtFailure, NeverFilledFile());
    EXPECT_EQ(otherAtFailure, OpenResult::Busy);
    // The blocks before are in the file all the same.
    EXPECT_EQ(ImageOf(ReadFile(file)).NextWriteOffset, 8192 - 9 * 128);
    EXPECT_EQ(ArchiveFailureText(result),
              "устройство 3 " + simulator.PortPath() + " Идет запись базы данных. Ждите.");
    EXPECT_TRUE(messages.Shown().empty());
}

TEST_F(ArchiveCommands, AStoppedReadKeepsTheBlocksItGotAsAFailedOneDoes) {
    WriteFile(file, NeverFilledFile());
    listener.stopAfter = 3;

    const ArchiveResult result = Read();

    EXPECT_EQ(result.outcome, ArchiveOutcome::Stopped);
    EXPECT_EQ(result.blocksRead, 3);
    // The device's own record shows that block 4 was never requested, which the result's count
    // alone could not prove.
    EXPECT_EQ(device->RequestedBlocks(), (std::vector<int>{1, 2, 3}));
    // Three blocks of 128 bytes are 384, so the offset expected is 8192 - 384 = 7808.
    EXPECT_EQ(ImageOf(ReadFile(file)).NextWriteOffset, 8192 - 3 * 128);
    EXPECT_TRUE(WroteArchiveFile(result));
}

TEST_F(ArchiveCommands, AStoppedReadAppendsNothingToAFilledFile) {
    // The file's newest record is not in the blocks read before the stop:
    // appending them would leave a gap before the file's own.
    ArchiveImage image;
    image.NextWriteOffset = 800;
    // The file's newest record sits just before the write offset of 800 and is taken from the
    // device's own archive, so a longer read could find where the two meet.
    image.SlotAt(792) = ToStoredForm(RecordFromBytes(archive.data() + 100 * kRecordSize));
    WriteFile(file, FileOf(image));
    listener.stopAfter = 2;

    const ArchiveResult result = Read();

    EXPECT_EQ(result.outcome, ArchiveOutcome::Stopped);
    EXPECT_EQ(result.appended, 0);
    EXPECT_EQ(ReadFile(file), FileOf(image));
}

struct RefusalCase {
    const char* name;
    std::function<void(const std::string& file, FailingFileSystem& files)> arrange;
    ArchiveOutcome outcome;
    int error;  // the errno kept, 0 for none
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in messages
// instead of the raw bytes of the struct.
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

// The fixture already derives from Test, so only the parameter interface is added. TestWithParam
// would bring in a second Test base.
class ReadRefused : public ArchiveCommands, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(ReadRefused, BeforeAnyRequestAndSaysWhy) {
    const RefusalCase& c = GetParam();
    c.arrange(file, files);

    const ArchiveResult result = Read();

    EXPECT_EQ(result.outcome, c.outcome);
    // A default error code is in the system category, so Errno(0) would not equal it even though
    // both values are zero.
    EXPECT_EQ(result.fileError, c.error == 0 ? std::error_code() : Errno(c.error));
    EXPECT_EQ(result.blocksRead, 0);
    EXPECT_TRUE(listener.events.empty());
    // Counted at the device: the file is opened and checked before anything goes out on the line.
    EXPECT_EQ(device->ValidRequests(), 0);
    EXPECT_FALSE(WroteArchiveFile(result));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadRefused,
    ::testing::Values(RefusalCase{"Missing", [](const std::string&, FailingFileSystem&) {},
                                  ArchiveOutcome::OpenFailed, ENOENT},
                      RefusalCase{"Unreadable",
                                  [](const std::string& f, FailingFileSystem& files) {
                                      WriteFile(f, NeverFilledFile());
                                      // The content is a valid archive, so only the failing read
                                      // can cause the refusal, and its errno is kept.
                                      files.FailReads(EIO);
                                  },
                                  ArchiveOutcome::OpenFailed, EIO},
                      RefusalCase{"Damaged",
                                  [](const std::string& f, FailingFileSystem&) {
                                      // 100 bytes fall short of the 64 * 128 = 8192 that a full
                                      // read brings. No system call fails here, so the outcome
                                      // comes without an errno.
                                      WriteFile(f, Bytes(100, 0));
                                  },
                                  ArchiveOutcome::Damaged, 0},
                      RefusalCase{"HeldByAnother",
                                  [](const std::string& f, FailingFileSystem& files) {
                                      WriteFile(f, NeverFilledFile());
                                      // This errno from the lock means another holder, so it
                                      // becomes Busy and is not kept as a file error.
                                      files.FailLock(EWOULDBLOCK);
                                  },
                                  ArchiveOutcome::Busy, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ArchiveCommands, AWriteBackThatFailsKeepsItsError) {
    WriteFile(file, NeverFilledFile());
    files.DenyNewFiles();
    // Two faults are armed, and the result must carry the error of the failed write, not that of
    // the denied new file.
    files.FailWritesAfter(10, ENOSPC);

    const ArchiveResult result = Read();

    EXPECT_EQ(result.outcome, ArchiveOutcome::WriteFailed);
    EXPECT_EQ(result.fileError, Errno(ENOSPC));
    // All the blocks had arrived, so the failure belongs to the writing back and not to the
    // exchange.
    EXPECT_EQ(result.blocksRead, 64);
}

// ------------------------------------------------------------------ create

struct ExistingCase {
    const char* name;
    int answer;  // -1: none asked (no confirmReplace), 0: no, 1: yes
    ArchiveOutcome outcome;
    bool replaced;
};

void PrintTo(const ExistingCase& c, std::ostream* os) { *os << c.name; }

class CreateOverExisting : public ArchiveCommands,
                           public ::testing::WithParamInterface<ExistingCase> {};

TEST_P(CreateOverExisting, AsksWhoeverGaveTheQuestionOnceTheFileIsReleased) {
    const ExistingCase& c = GetParam();
    // The content is no archive at all: a create asks about whatever file stands under the name.
    const Bytes before(500, 0x42);
    WriteFile(file, before);
    std::vector<std::string> callsAtQuestion;
    int asked = 0;
    CreateRequest request{.fileName = file, .files = files};
    if (c.answer >= 0) {
        request.confirmReplace = [&] {
            ++asked;
            // The calls are copied at the moment of the question, since the list goes on growing
            // when the answer is yes.
            callsAtQuestion = files.calls;
            return c.answer == 1;
        };
    }

    const ArchiveResult result = CreateArchive(request);

    EXPECT_EQ(result.command, ArchiveCommand::Create);
    EXPECT_EQ(result.outcome, c.outcome);
    EXPECT_EQ(ReadFile(file), c.replaced ? NeverFilledFile() : before);
    EXPECT_EQ(asked, c.answer >= 0 ? 1 : 0);
    if (c.answer >= 0) {
        // Exactly one open and one close: nothing was written before the answer, and the file is
        // not held while someone thinks it over.
        EXPECT_EQ(callsAtQuestion, (std::vector<std::string>{"open " + file, "close " + file}));
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, CreateOverExisting,
                         ::testing::Values(ExistingCase{"NoOneToAsk", -1, ArchiveOutcome::Exists,
                                                        false},
                                           ExistingCase{"No", 0, ArchiveOutcome::Declined, false},
                                           ExistingCase{"Yes", 1, ArchiveOutcome::Created, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ArchiveCommands, ANewFileIsMadeWithoutAQuestion) {
    int asked = 0;
    // The question would answer no, so if it were asked the outcome could not be Created. No file
    // system is given, so the request's default is used.
    const ArchiveResult result = CreateArchive({.fileName = file, .confirmReplace = [&] {
                                                    ++asked;
                                                    return false;
                                                }});
    EXPECT_EQ(result.outcome, ArchiveOutcome::Created);
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(ReadFile(file), NeverFilledFile());
    EXPECT_EQ(ArchiveOutcomeText(result), "Создан файл архива " + file);
}

TEST_F(ArchiveCommands, ACreateThatFailsKeepsItsError) {
    const ArchiveResult missingFolder = CreateArchive({.fileName = dir / "no/such/x.dat"});
    EXPECT_EQ(missingFolder.outcome, ArchiveOutcome::CreateFailed);
    EXPECT_EQ(missingFolder.fileError, Errno(ENOENT));

    // Here the file can be created but its first write fails, which gives WriteFailed rather than
    // CreateFailed.
    files.FailWritesAfter(0, ENOSPC);
    const ArchiveResult full = CreateArchive({.fileName = file, .files = files});
    EXPECT_EQ(full.outcome, ArchiveOutcome::WriteFailed);
    EXPECT_EQ(full.fileError, Errno(ENOSPC));
    // The file begun by the failed create is gone again, so no partial archive is left under the
    // name.
    EXPECT_FALSE(FileExists(file));
}

}  // namespace
}  // namespace archive_test
