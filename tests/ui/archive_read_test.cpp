// The read command end to end: the real serial port component over a
// pseudo-terminal against the device simulator, real archive files in a
// temporary folder, scripted dialog and message boxes.
// Linux only: it needs a pseudo-terminal and the Qt serial component.

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "archive/archive_format.h"
#include "archive/archive_test_support.h"
#include "exchange/comportclass.h"
#include "platform/clock.h"
#include "recording_view.h"
#include "serial/comport.h"
#include "sim/simulator.h"
#include "support/damaged_archive_files.h"
#include "support/scripted.h"
#include "support/sim_exchange.h"
#include "support/sim_replies.h"
#include "support/virtual_clock.h"
#include "ui/archive_window.h"

namespace archive_test {
namespace {

// The texts are spelled out here instead of being taken from the command, so a change of wording
// in the command makes these tests fail.
const char* const kOpenTitle = "Открытие файла архива";
const char* const kReadingText = "Идет чтение архива";
const char* const kDoneText = "Закончено чтение архива";
const char* const kCannotOpenText = "Файл архива не удается открыть";

// Turns a shown message into one line that can be compared as a string. The three name tables are
// indexed by enum value, so their order has to follow the order of the enumerators. A Box also
// gets its caption, icon and buttons, as in kBusyBox; the other kinds give just the kind and the
// quoted text, as in kDoneMessage.
std::string Describe(const ShownMessage& m) {
    const char* kinds[] = {"Box", "ShowMessage", "Exception"};
    const char* icons[] = {"Warning", "Error", "Information", "Question"};
    const char* buttons[] = {"Ok", "YesNo", "RetryCancel"};
    std::string text = std::string(kinds[static_cast<int>(m.kind)]) + " \"" + m.text + "\"";
    if (m.kind == ShownMessage::Kind::Box) {
        text += " \"" + m.caption + "\" " + icons[static_cast<int>(m.icon)] + " " +
                buttons[static_cast<int>(m.buttons)];
    }
    return text;
}

// Keeps the order in which the messages came, so comparing with a list checks the sequence and the
// number of boxes as well as their texts.
std::vector<std::string> Described(const ScriptedMessageBoxes& messages) {
    std::vector<std::string> all;
    for (const ShownMessage& m : messages.Shown()) all.push_back(Describe(m));
    return all;
}

// The expected messages in the form Describe gives them. A change to its format has to be made
// here too.
const std::string kDoneMessage = std::string("ShowMessage \"") + kDoneText + "\"";
const std::string kWriteFailedBox = "Box \"Файл архива не удается записать\" \"Ошибка\" Error Ok";
const std::string kCannotOpenMessage = std::string("ShowMessage \"") + kCannotOpenText + "\"";
const std::string kBusyBox =
    "Box \"Файл архива занят другой программой\" \"Открытие файла архива\" Warning Ok";

// Position 0 is the newest record of the device and 1023 the oldest. A block carries 16 records,
// so record r of block n is position 16 * (n - 1) + (r - 1): block 3 record 5 is position 36.
ArchiveRecord DeviceRecord(const sim::Archive& archive, int position) {
    return RecordFromBytes(archive.data() + position * kRecordSize);
}

// The counterpart of DeviceRecord: it changes the archive passed in and not the simulated device,
// which gets the edited copy through SetDeviceArchive.
void SetDeviceRecord(sim::Archive& archive, int position, const ArchiveRecord& record) {
    RecordToBytes(record, archive.data() + position * kRecordSize);
}

// A filled file as an earlier read would have left it: its newest slot,
// before `next`, holds device record `newestPosition`, and the slots before
// it the older device records, as far as there are any.
Bytes FilledFile(const sim::Archive& archive, int newestPosition, std::int32_t next) {
    ArchiveImage image;
    image.NextWriteOffset = next;
    // At most 1020 of the 1024 slots are filled, which leaves the four slots from `next` on free
    // of device records. The loop also ends at the oldest device record: with newestPosition 1023
    // a single slot is filled.
    for (int k = 0; newestPosition + k < 1024 && k < 1020; ++k) {
        // C++ gives a negative remainder for a negative number, so 8192 is added before the second
        // remainder. With next = 16 and k = 2 the offset is -8, which becomes 8184, the last slot
        // of the ring.
        const int slot = ((next - 8 - 8 * k) % 8192 + 8192) % 8192;
        image.SlotAt(slot) = DeviceRecord(archive, newestPosition + k);
    }
    return FileOf(image);
}

// The file after `count` new device records (positions count-1 down to 0)
// were appended to `before`, followed by the four end markers.
Bytes AfterAppend(const Bytes& before, const sim::Archive& archive, int count) {
    // With nothing new the file is expected byte for byte as it was, so the end markers are not
    // set again either.
    if (count == 0) return before;
    ArchiveImage image = ImageOf(before);
    std::int32_t offset = image.NextWriteOffset;
    for (int j = 0; j < count; ++j) {
        // The oldest of the new records goes first, so the newest ends up just before the new
        // write offset. ToStoredForm gives the form a record has in the file, where Data0 can
        // differ from what the device sent.
        image.SlotAt(offset) = ToStoredForm(DeviceRecord(archive, count - 1 - j));
        offset = (offset + 8) % 8192;
    }
    image.NextWriteOffset = offset;
    // A marker overwrites Data0 and leaves the other seven bytes of the old record in place. The
    // markers wrap like the records: from offset 8184 they fall on 8184, 0, 8 and 16.
    for (int i = 0; i < 4; ++i) image.SlotAt((offset + 8 * i) % 8192).Data0 = 0xFF;
    return FileOf(image);
}

// The block numbers 1 to `last`. Compared with the requests the device saw, the list shows that
// blocks were asked for in order, with none skipped or repeated.
std::vector<int> BlocksUpTo(int last) {
    std::vector<int> blocks;
    for (int n = 1; n <= last; ++n) blocks.push_back(n);
    return blocks;
}

// The count also takes in the "." and ".." entries and the descriptor opened for the listing
// itself, so it is good for comparing two calls but not as an absolute number. It is 0 if the
// folder cannot be opened.
int OpenDescriptors() {
    int count = 0;
    if (DIR* dir = ::opendir("/proc/self/fd")) {
        while (::readdir(dir) != nullptr) ++count;
        ::closedir(dir);
    }
    return count;
}

// Each test gets its own simulator, port, temporary folder and scripted user interface. Tests set
// up the device and the file first, then run the command through Read, or call ReadArchiveCommand
// directly when they need more than the outcome.
class ReadCommand : public ::testing::Test {
  protected:
    ReadCommand() : simulator(sim_exchange::Line()) {}

    void SetUp() override {
        // `archive` is the test's own copy of what the device holds, and the expected files are
        // computed from it. The two must stay the same, which is why later changes go through
        // SetDeviceArchive.
        archive =
            sim::GenerateArchive(11, {.second = 5, .minute = 40, .hour = 9, .day = 3, .month = 2});
        device = &simulator.GetBus().AddDevice(1, archive);
        // A fatal failure in SetUp makes the test framework skip the test body, so no test runs
        // against a port that did not open.
        ASSERT_TRUE(sim_exchange::OpenOnSimulator(exchange, port, simulator));
        file = dir / "archive.dat";
        // Record how far the device was asked when each step of the bar came.
        view.onStep = [this] { requestsAtStep.push_back(device->ValidRequests()); };
    }

    void TearDown() override {
        // The port is closed while the simulator still holds the other end, because closing the
        // component on a line that has hung up fails.
        port.Close();
        simulator.Stop();
    }

    // Replaces both the test's copy and the device's. A test that builds its file from the earlier
    // records has to do so before this call.
    void SetDeviceArchive(const sim::Archive& a) {
        archive = a;
        device->SetArchive(a);
    }

    // The dialog needs an answer for each run, so the name is chosen anew every time. Only the
    // outcome is passed on; the number of blocks read and the port failure are dropped.
    ArchiveOutcome Read(const std::string& name) {
        dialog.Choose(name);
        return ReadArchiveCommand(context).outcome;
    }

    // The view's calls of a run that reached the end after `steps` blocks.
    static std::vector<std::string> FinishedView(int steps) {
        // The bar is set up for 64 blocks even when a match ends the read early, so just the
        // number of steps varies. A step comes before the request for its block, so a block that
        // fails counts too: an error at block 10 gives ten steps.
        std::vector<std::string> events{std::string("ShowStatus ") + kReadingText,
                                        "StartProgress 64"};
        events.insert(events.end(), static_cast<std::size_t>(steps), "Step");
        events.push_back("HideProgress");
        events.push_back(std::string("SetStatusText ") + kDoneText);
        events.push_back("HideStatus");
        return events;
    }

    sim::Simulator simulator;
    // Points at the device on the simulator's bus and is set in SetUp. UsesTheSelectedDevice
    // relies on it staying valid when a second device is added.
    sim::Device* device = nullptr;
    sim::Archive archive{};
    sim_exchange::BreakablePort port;
    ScriptedMessageBoxes messages;
    ScriptedFileDialog dialog;
    RecordingView view;
    VirtualClock clock;
    // `exchange` and `context` are declared after the objects they are built from. Members are
    // constructed in the order of declaration and destroyed in reverse, so moving these two up
    // would let them refer to objects that do not exist yet.
    TComPortClass exchange{port, messages, clock, [this] { ++closeRequests; }};
    // Carries out and logs the command's file calls, and fails those a test has picked. The
    // helpers WriteFile and ReadFile are not given it, so the files a test prepares do not disturb
    // the log.
    FailingFileSystem files;
    ArchiveCommandContext context{dialog, messages, view, exchange, files};
    TempDir dir;
    std::string file;
    // One entry for each step of the bar: the number of valid requests the device had received by
    // then.
    std::vector<int> requestsAtStep;
    int closeRequests = 0;
};

TEST_F(ReadCommand, NeverFilledFileTakesTheWholeArchive) {
    sim::Archive a = archive;
    // The values stand in the order Data0, Data1, second, minute, hour, day, month, Data7. The
    // three records cover the ways a record can be stored: Data0 replaced by 0xFF, replaced by 0,
    // or kept.
    SetDeviceRecord(a, 5, {0x21, 0x22, 0, 0, 24, 1, 1, 0x23});     // invalid hour
    SetDeviceRecord(a, 17, {0x31, 0, 0, 0, 0, 0, 0, 0x32});        // empty body
    SetDeviceRecord(a, 40, {0x41, 0x42, 1, 1, 1, 200, 13, 0x43});  // valid
    SetDeviceArchive(a);
    WriteFile(file, NeverFilledFile());

    // The file is on disk before the final box is shown.
    Bytes fileWhileBoxUp;
    std::string statusWhileBoxUp;
    // Runs while the box is up, before the command returns. That is the one moment at which the
    // order of writing the file and showing the message can be seen.
    messages.onShow = [&](const ShownMessage&) {
        fileWhileBoxUp = ReadFile(file);
        statusWhileBoxUp = view.statusText;
    };

    EXPECT_EQ(Read(file), ArchiveOutcome::Completed);

    EXPECT_EQ(device->RequestedBlocks(), BlocksUpTo(64));
    EXPECT_EQ(Described(messages), std::vector<std::string>{kDoneMessage});
    EXPECT_EQ(dialog.Titles(), std::vector<std::string>{kOpenTitle});
    // The file seen behind the box is already the final one, so nothing more is written to it
    // after the message.
    EXPECT_EQ(fileWhileBoxUp, ReadFile(file));
    EXPECT_EQ(statusWhileBoxUp, kDoneText);
    EXPECT_EQ(view.events, FinishedView(64));
    // The first step sees 0 requests and the last sees 63, so the bar moves just before each block
    // is requested, not after its reply.
    EXPECT_EQ(requestsAtStep, [] {
        std::vector<int> v;
        for (int n = 0; n < 64; ++n) v.push_back(n);
        return v;
    }());

    const ArchiveImage image = ImageOf(ReadFile(file));
    EXPECT_EQ(ReadFile(file).size(), 8196u);
    // 1024 records of 8 bytes go exactly once round the 8192 bytes, which brings the write offset
    // back to 0.
    EXPECT_EQ(image.NextWriteOffset, 0);
    for (int p = 0; p < 1024; ++p) {
        // Writing starts at offset 0 with the oldest record, so position 1023 lands in slot 0 and
        // position 0 in slot 8184, that is, in 8184 - 8 * p.
        ArchiveRecord expected = ToStoredForm(DeviceRecord(a, p));
        // The end markers go over the four slots from offset 0 on, which hold the four oldest
        // records, positions 1023 down to 1020. A full read therefore keeps Data0 of 1020 records.
        if (p >= 1020) expected.Data0 = 0xFF;
        ASSERT_EQ(image.SlotAt(8184 - 8 * p), expected) << "device position " << p;
    }
    // The edited records again with plain numbers, independent of ToStoredForm: 40 = 5 * 8 is the
    // record with hour 24, and 136 = 17 * 8 the one with the empty body. 320 = 40 * 8 is the one
    // whose day 200 and month 13 do not make it invalid.
    EXPECT_EQ(image.SlotAt(8184).Data0, DeviceRecord(a, 0).Data0);
    EXPECT_EQ(image.SlotAt(8184 - 40).Data0, 0xFF);
    EXPECT_EQ(image.SlotAt(8184 - 136).Data0, 0x00);
    EXPECT_EQ(image.SlotAt(8184 - 320).Data0, 0x41);
    for (int slot = 0; slot < 4; ++slot) EXPECT_EQ(image.Ring[slot].Data0, 0xFF);
    EXPECT_EQ(closeRequests, 0);
}

// A filled file: which records are new, how many requests it takes.
struct FilledCase {
    const char* name;
    // Changes the copy that the device gets. The file is built from the unedited archive, so an
    // edit here makes device and file differ.
    std::function<void(sim::Archive&)> editDevice;  // before the read
    int newestPosition;                             // device record in the newest slot
    // Changes the newest record in the file, the one the command looks for on the device.
    std::function<void(ArchiveRecord&)> editNewest;
    // The write offset of the file before the read; the newest record lies 8 bytes before it,
    // round the ring.
    std::int32_t next;
    // A match at position p takes p / 16 + 1 requests, as the read stops at the block with the
    // match: position 36 takes 3. Without a match it is 64.
    int requests;
    // On a match this equals newestPosition, since the positions before it are the newer records.
    // Without a match it is the whole archive, 1024.
    int appended;
    ArchiveOutcome outcome;
};

// The test framework finds this overload by argument-dependent lookup and prints the case's name
// in a failure in place of the bytes of the struct.
void PrintTo(const FilledCase& c, std::ostream* os) { *os << c.name; }

const auto kNoEdit = [](sim::Archive&) {};
const auto kKeepNewest = [](ArchiveRecord&) {};

const FilledCase kFilledCases[] = {
    {"MatchAtBlock1Record1", kNoEdit, 0, kKeepNewest, 808, 1, 0, ArchiveOutcome::Matched},
    // 36 records wrap past the end of the ring: 8000 + 288 = 96.
    {"MatchAtBlock3Record5", kNoEdit, 36, kKeepNewest, 8000, 3, 36, ArchiveOutcome::Matched},
    {"MatchAtLastRecord", kNoEdit, 1023, kKeepNewest, 16, 64, 1023, ArchiveOutcome::Matched},
    {"NoMatch", kNoEdit, 0,
     [](ArchiveRecord& r) {
         // Checked below: no device record has this time of day and data.
         r = {0x5A, 0xA5, 1, 2, 3, 4, 5, 6};
     },
     4000, 64, 1024, ArchiveOutcome::Completed},
    {"SameTimeOtherDateMatches", kNoEdit, 4,
     [](ArchiveRecord& r) {
         // The remainder and the 1 added give a day from 1 to 28 and a month from 1 to 12 that
         // always differ from valid ones: day 28 becomes 1, month 12 becomes 1. The match must
         // still be found, because date and Data7 take no part in the comparison.
         r.Day = r.Day % 28 + 1;
         r.Month = r.Month % 12 + 1;
         r.Data7 ^= 0xFF;
     },
     8, 1, 4, ArchiveOutcome::Matched},
    {"SameTimeOtherData1IsNew",
     [](sim::Archive& a) {
         // Position 2 becomes a twin of position 4 except for one bit of Data1. If Data1 were left
         // out of the comparison, the read would stop at position 2 and append 2 records instead
         // of 4.
         ArchiveRecord r = DeviceRecord(a, 4);
         r.Data1 ^= 1;
         SetDeviceRecord(a, 2, r);
     },
     4, kKeepNewest, 8, 1, 4, ArchiveOutcome::Matched},
    {"RecordWithoutTimeIsNew",
     [](sim::Archive& a) {
         // Position 0 gets no usable time, while the file's newest record is position 1. The
         // record must be taken as new and not as the end of the search; it fills slot 8184, and
         // the write offset wraps to 0.
         ArchiveRecord r = DeviceRecord(a, 0);
         r.Second = r.Minute = r.Hour = r.Day = r.Month = 255;
         SetDeviceRecord(a, 0, r);
     },
     1, kKeepNewest, 8184, 1, 1, ArchiveOutcome::Matched},
    {"EmptyDeviceIntoValidFile", [](sim::Archive& a) { a.fill(0xFF); }, 0, kKeepNewest, 800, 64,
     1024, ArchiveOutcome::Completed},
};

// Each case runs in a fresh ReadCommand fixture, so edits to the device or the file do not carry
// over to the next case.
class ReadIntoFilledFile : public ReadCommand, public ::testing::WithParamInterface<FilledCase> {};

TEST_P(ReadIntoFilledFile, AppendsOnlyTheNewerRecords) {
    const FilledCase& c = GetParam();
    // Built before SetDeviceArchive below replaces `archive`, so the file holds the device's
    // records as they were before the edit.
    Bytes before = FilledFile(archive, c.newestPosition, c.next);
    {
        ArchiveImage image = ImageOf(before);
        // The edit goes into `before` itself, so the file on disk and the expected result both
        // start from the edited record.
        c.editNewest(image.SlotAt(NewestSlotOffset(c.next)));
        before = FileOf(image);
    }
    sim::Archive a = archive;
    c.editDevice(a);
    SetDeviceArchive(a);
    // Guards the case's own premise: if the generated archive happened to hold the made-up record,
    // the read would match and the test would fail for the wrong reason. Just the five compared
    // fields are checked, since an equal date or Data7 makes no difference.
    if (std::string(c.name) == "NoMatch") {
        for (int p = 0; p < 1024; ++p) {
            const ArchiveRecord r = DeviceRecord(a, p);
            ASSERT_FALSE(r.Hour == 3 && r.Minute == 2 && r.Second == 1 && r.Data0 == 0x5A &&
                         r.Data1 == 0xA5)
                << p;
        }
    }
    WriteFile(file, before);

    EXPECT_EQ(Read(file), c.outcome);

    EXPECT_EQ(device->RequestedBlocks(), BlocksUpTo(c.requests));
    EXPECT_EQ(Described(messages), std::vector<std::string>{kDoneMessage});
    EXPECT_EQ(view.events, FinishedView(c.requests));
    const Bytes after = ReadFile(file);
    EXPECT_EQ(after, AfterAppend(before, a, c.appended));
    // A full round of 1024 records ends where it began, in the NoMatch case at 4000 again.
    if (c.appended == 1024) {
        EXPECT_EQ(ImageOf(after).NextWriteOffset, c.next);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadIntoFilledFile, ::testing::ValuesIn(kFilledCases),
                         [](const auto& info) { return std::string(info.param.name); });

// AfterAppend, which gives the expected files of the table, walks the ring itself. This test
// checks one wrapping case against fixed offsets, so a mistake shared by that helper and the
// command would still show.
TEST_F(ReadCommand, MatchAtBlock3Record5AppendsOldestFirstAcrossTheRingEnd) {
    // The same case as in the table, spelled out slot by slot.
    const Bytes before = FilledFile(archive, 36, 8000);
    WriteFile(file, before);
    EXPECT_EQ(Read(file), ArchiveOutcome::Matched);
    const ArchiveImage image = ImageOf(ReadFile(file));
    EXPECT_EQ(image.NextWriteOffset, 96);
    // Slot 8000 + 8 * j holds position 35 - j. The last slot before the wrap is j = 23, offset
    // 8184 with position 12; j = 24 goes on at offset 0 with position 11, and j = 35 ends at 88
    // with position 0.
    EXPECT_EQ(image.SlotAt(8000), DeviceRecord(archive, 35));          // block 3 record 4
    EXPECT_EQ(image.SlotAt(8000 + 8 * 3), DeviceRecord(archive, 32));  // block 3 record 1
    EXPECT_EQ(image.SlotAt(8000 + 8 * 4), DeviceRecord(archive, 31));  // block 2 record 16
    EXPECT_EQ(image.SlotAt(8184), DeviceRecord(archive, 12));
    EXPECT_EQ(image.SlotAt(0), DeviceRecord(archive, 11));
    EXPECT_EQ(image.SlotAt(88), DeviceRecord(archive, 0));  // block 1 record 1
    const ArchiveImage old = ImageOf(before);
    // The four slots from the new write offset on are marked: Data0 changes and the rest of the
    // old record stays. Slot 128 right after them must be untouched.
    for (int offset : {96, 104, 112, 120}) {
        ArchiveRecord marked = old.SlotAt(offset);
        marked.Data0 = 0xFF;
        EXPECT_EQ(image.SlotAt(offset), marked) << offset;
    }
    EXPECT_EQ(image.SlotAt(128), old.SlotAt(128));
}

TEST_F(ReadCommand, EmptyDeviceIntoNeverFilledFileFillsIt) {
    SetDeviceArchive(sim::EmptyArchive());
    WriteFile(file, NeverFilledFile());
    EXPECT_EQ(Read(file), ArchiveOutcome::Completed);
    // A file filled from an empty device: the whole ring is 0xFF, and the write offset after it is
    // 0, since 1024 records went once round.
    Bytes expected(8192, 0xFF);
    expected.insert(expected.end(), {0, 0, 0, 0});
    EXPECT_EQ(ReadFile(file), expected);
    EXPECT_EQ(device->ValidRequests(), 64);

    // Filled from now on: the same empty device again matches at once,
    // since both keys stay empty and Data0 and Data1 are 0xFF on both sides.
    device->ResetCounters();
    messages.Clear();
    EXPECT_EQ(Read(file), ArchiveOutcome::Matched);
    EXPECT_EQ(device->ValidRequests(), 1);
    EXPECT_EQ(ReadFile(file), expected);
}

// A failed request ends the read but not the command: the nine blocks before it are written, and
// the closing message still comes after the error box.
TEST_F(ReadCommand, ExchangeErrorAtBlock10KeepsTheBlocksBefore) {
    device->SetBlockFault(10, sim::Fault::ExceptionReply(sim::kExceptionBusy));
    WriteFile(file, NeverFilledFile());

    EXPECT_EQ(Read(file), ArchiveOutcome::ExchangeFailed);

    EXPECT_EQ(device->RequestedBlocks(), BlocksUpTo(10));
    EXPECT_EQ(Described(messages),
              (std::vector<std::string>{"Box \"устройство 1 " + simulator.PortPath() +
                                            " Идет запись базы данных. Ждите.\" \"Предупреждение\" "
                                            "Warning Ok",
                                        kDoneMessage}));
    EXPECT_EQ(view.events, FinishedView(10));
    const Bytes after = ReadFile(file);
    const ArchiveImage image = ImageOf(after);
    // Nine blocks are 144 records or 1152 bytes, and 8192 - 1152 = 7040. The records lie where a
    // full read would have put them, the newest at 8184 and position 143 at 7040.
    EXPECT_EQ(image.NextWriteOffset, 7040);
    for (int p = 0; p < 144; ++p) {
        ASSERT_EQ(image.SlotAt(8184 - 8 * p), DeviceRecord(archive, p)) << p;
    }
    EXPECT_TRUE(std::all_of(after.begin(), after.begin() + 7040, [](auto b) { return b == 0xFF; }));

    // The next read treats the file as filled: its newest slot (7032) was
    // never written, so no device record matches and all are appended.
    device->ClearFaults();
    device->ResetCounters();
    messages.Clear();
    EXPECT_EQ(Read(file), ArchiveOutcome::Completed);
    EXPECT_EQ(device->ValidRequests(), 64);
    // The new records start at the offset the failed read left, 7040, and go once round the ring,
    // so they replace the 144 records from before as well.
    EXPECT_EQ(ReadFile(file), AfterAppend(after, archive, 1024));
}

TEST_F(ReadCommand, ExchangeErrorInFilledFileWritesItBackUnchanged) {
    // The file's newest record is position 40, which is in block 3. The error at block 2 comes
    // before the match, so it is not known which records are new, and none may be added.
    device->SetBlockFault(2, sim::Fault::ExceptionReply(2));
    const Bytes before = FilledFile(archive, 40, 16);
    WriteFile(file, before);
    EXPECT_EQ(Read(file), ArchiveOutcome::ExchangeFailed);
    EXPECT_EQ(Described(messages),
              (std::vector<std::string>{"Box \"устройство 1 " + simulator.PortPath() +
                                            " ошибка обмена 02\" \"Предупреждение\" Warning Ok",
                                        kDoneMessage}));
    EXPECT_EQ(ReadFile(file), before);
}

TEST_F(ReadCommand, FileLongerThanTheArchiveKeepsItsTail) {
    Bytes before = NeverFilledFile();
    // A changing byte pattern, so a tail that was shifted, cut or zeroed would show. As 13 is odd,
    // the pattern runs through all 256 byte values before it repeats.
    for (int i = 0; i < 100'000; ++i) before.push_back(static_cast<std::uint8_t>(i * 13));
    WriteFile(file, before);
    EXPECT_EQ(Read(file), ArchiveOutcome::Completed);
    const Bytes after = ReadFile(file);
    ASSERT_EQ(after.size(), before.size());
    // The ring and its write offset take 8192 + 4 = 8196 bytes; what follows them is not the
    // archive's and must come through the write-back unchanged.
    EXPECT_TRUE(std::equal(after.begin() + 8196, after.end(), before.begin() + 8196));
    EXPECT_EQ(ImageOf(after).NextWriteOffset, 0);
}

TEST_F(ReadCommand, NameWithoutExtensionOpensTheDatFile) {
    WriteFile(dir / "plain.dat", NeverFilledFile());
    SetDeviceArchive(sim::EmptyArchive());
    // The first block fails, which keeps the run short: the point here is the file name, and the
    // file that results from reading no block.
    device->SetBlockFault(1, sim::Fault::ExceptionReply(6));
    EXPECT_EQ(Read(dir / "plain"), ArchiveOutcome::ExchangeFailed);
    // The command leaves the name with the added extension in the context, while fileExt stays
    // empty, as the user's name had none.
    EXPECT_EQ(context.fileName, dir / "plain.dat");
    EXPECT_EQ(context.fileExt, "");
    // Failing at block 1 still leaves the file filled, with nothing in it.
    Bytes expected(8192, 0xFF);
    expected.insert(expected.end(), {0, 0, 0, 0});
    EXPECT_EQ(ReadFile(dir / "plain.dat"), expected);
}

TEST_F(ReadCommand, MissingFileIsReportedAndNothingElseHappens) {
    EXPECT_EQ(Read(dir / "missing"), ArchiveOutcome::OpenFailed);
    EXPECT_EQ(Described(messages),
              std::vector<std::string>{std::string("ShowMessage \"") + kCannotOpenText + "\""});
    EXPECT_TRUE(view.events.empty());
    EXPECT_EQ(device->ValidRequests(), 0);
    // A read must not create the file it fails to find, not even under the name with the extension
    // added.
    EXPECT_FALSE(FileExists(dir / "missing.dat"));
}

TEST_F(ReadCommand, CancelledDialogDoesNothing) {
    // Values from an earlier choice. A cancelled dialog must leave the name in the context as it
    // is, and the empty call log shows that no file was touched.
    context.fileName = "kept.dat";
    context.fileExt = ".dat";
    dialog.Cancel();
    EXPECT_EQ(ReadArchiveCommand(context).outcome, ArchiveOutcome::Cancelled);
    EXPECT_TRUE(messages.Shown().empty());
    EXPECT_TRUE(view.events.empty());
    EXPECT_EQ(device->ValidRequests(), 0);
    EXPECT_EQ(context.fileName, "kept.dat");
    EXPECT_TRUE(files.calls.empty());
}

class ReadDamagedFile : public ReadCommand,
                        public ::testing::WithParamInterface<DamagedArchiveFile> {};

// The check of the file comes before the first request and before the view is used, so a damaged
// file costs no time on the line and is left byte for byte as it was.
TEST_P(ReadDamagedFile, IsRefusedBeforeAnyRequest) {
    const Bytes before = Damaged(FilledFile(archive, 0, 64), GetParam());
    WriteFile(file, before);

    EXPECT_EQ(Read(file), ArchiveOutcome::Damaged);

    EXPECT_EQ(Described(messages),
              std::vector<std::string>{
                  "Box \"Файл архива поврежден\" \"Открытие файла архива\" Warning Ok"});
    EXPECT_EQ(device->ValidRequests(), 0);
    EXPECT_TRUE(view.events.empty());
    EXPECT_EQ(ReadFile(file), before);
    EXPECT_EQ(files.CountCalls("pwrite"), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadDamagedFile, ::testing::ValuesIn(kDamagedArchiveFiles),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReadCommand, ReadErrorIsReportedAsCannotOpen) {
    WriteFile(file, NeverFilledFile());
    // The file exists and can be opened, but its contents cannot be read. The user gets the same
    // message as for a missing file, and the device is not asked.
    files.FailReads(EIO);
    EXPECT_EQ(Read(file), ArchiveOutcome::OpenFailed);
    EXPECT_EQ(Described(messages),
              std::vector<std::string>{std::string("ShowMessage \"") + kCannotOpenText + "\""});
    EXPECT_EQ(device->ValidRequests(), 0);
}

// A write-back that fails is told to the user after the final message, and
// the original file stays as it was.
struct WriteBackCase {
    const char* name;
    // Sets up the failure on the fixture's file system just before the read. The cases that pass
    // IsTemporaryName fail calls on the copy, not on the archive itself.
    std::function<void(FailingFileSystem&)> arrange;
    // True where the failure comes before the rename, so the archive has not been touched. False
    // where the new file is already in place or the archive itself was being written; its contents
    // are then not checked.
    bool originalIntact;
};

void PrintTo(const WriteBackCase& c, std::ostream* os) { *os << c.name; }

const WriteBackCase kWriteBackCases[] = {
    {"CopyWriteFailsAfter100Bytes",
     [](FailingFileSystem& f) { f.FailWritesAfter(100, ENOSPC, IsTemporaryName); }, true},
    {"CopyWriteFailsAtOnce",
     [](FailingFileSystem& f) { f.FailWritesAfter(0, EIO, IsTemporaryName); }, true},
    {"CopyFlushFails", [](FailingFileSystem& f) { f.FailFsync(EIO, IsTemporaryName); }, true},
    {"CopyCloseFails", [](FailingFileSystem& f) { f.FailClose(EIO, IsTemporaryName); }, true},
    {"FolderFlushFails",
     [](FailingFileSystem& f) {
         // A path that is neither the archive nor a copy leaves the folder, whose flush comes
         // after the rename. The new file already has the archive's name by then, hence
         // originalIntact is false.
         f.FailFsync(
             EIO, [](const std::string& p) { return !p.ends_with(".dat") && !IsTemporaryName(p); });
     },
     false},
    {"InPlaceWriteFails",
     [](FailingFileSystem& f) {
         // Without a new file no copy can be made, so the command writes into the archive itself.
         // The limit of 4000 bytes then stops it in the middle of the 8196.
         f.DenyNewFiles();
         f.FailWritesAfter(4000, ENOSPC);
     },
     false},
    {"InPlaceFlushFails",
     [](FailingFileSystem& f) {
         f.DenyNewFiles();
         f.FailFsync(EIO);
     },
     false},
};

class ReadWriteBack : public ReadCommand, public ::testing::WithParamInterface<WriteBackCase> {};

TEST_P(ReadWriteBack, FailureIsReportedAfterTheFinalMessage) {
    // The newest record in the file is position 3, in the first block: one request finds it, and
    // three records are left to append at offset 24. Several later tests use the same file for a
    // short read that still has something to write.
    const Bytes before = FilledFile(archive, 3, 24);
    WriteFile(file, before);
    GetParam().arrange(files);

    EXPECT_EQ(Read(file), ArchiveOutcome::WriteFailed);

    EXPECT_EQ(Described(messages), (std::vector<std::string>{kDoneMessage, kWriteFailedBox}));
    // The view goes through the same calls as on success, because the failure is told in a box of
    // its own after the final message.
    EXPECT_EQ(view.events, FinishedView(1));
    if (GetParam().originalIntact) {
        EXPECT_EQ(ReadFile(file), before);
    }
    // No copy is left behind, and a failed flush is not tried again.
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"archive.dat"});
    EXPECT_LE(files.CountCalls("fsync " + file), 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadWriteBack, ::testing::ValuesIn(kWriteBackCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReadCommand, WriteBackGoesThroughAFlushedCopy) {
    const Bytes before = FilledFile(archive, 3, 24);
    WriteFile(file, before);
    // The rename puts a new file in place of the old one, so the permissions would be lost if they
    // were not carried over to the copy. The mode checked below is the one set here.
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    EXPECT_EQ(Read(file), ArchiveOutcome::Matched);
    EXPECT_EQ(ReadFile(file), AfterAppend(before, archive, 3));
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    // Written to a copy, flushed, renamed over the file, then the folder flushed.
    std::vector<std::string> order;
    // Reduces the log to the verb and the kind of target, since a copy's name differs from run to
    // run. A call that names the archive counts as "file", and so does the rename, which moves the
    // copy onto it. The copy's own path has a dot before the archive's name and does not match.
    for (const std::string& call : files.calls) {
        if (call.rfind("pwrite", 0) == 0 || call.rfind("fsync", 0) == 0 ||
            call.rfind("rename", 0) == 0) {
            order.push_back(call.substr(0, call.find(' ')) +
                            (call.find(file + " ") != std::string::npos || call.ends_with(file)
                                 ? " file"
                             : call.ends_with(dir.Path()) ? " folder"
                                                          : " copy"));
        }
    }
    // The order protects the archive: the copy's contents are flushed before the rename makes them
    // the archive, and the folder's flush afterwards makes the rename itself last.
    EXPECT_EQ(order, (std::vector<std::string>{"pwrite copy", "fsync copy", "rename file",
                                               "fsync folder"}));
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"archive.dat", "archive.history.sqlite"}));
}

TEST_F(ReadCommand, FolderWithoutRoomForACopyIsWrittenInPlace) {
    const Bytes before = FilledFile(archive, 3, 24);
    WriteFile(file, before);
    files.DenyNewFiles();
    EXPECT_EQ(Read(file), ArchiveOutcome::Matched);
    EXPECT_EQ(ReadFile(file), AfterAppend(before, archive, 3));
    // No rename, as there is no copy. The archive itself is flushed once instead.
    EXPECT_EQ(files.CountCalls("rename"), 0);
    EXPECT_EQ(files.CountCalls("fsync " + file), 1);
}

// A line that goes away under a request (the cable pulled at a block):
// the port's exception no longer costs the blocks read before it. They are
// in the file, as after a failed request, the label and the bar are gone,
// no box of the command's own comes, and the exception is handed on for
// the application's box.
class ReadCommandLineLost : public ReadCommand {
  protected:
    // The hung-up line fails the component's close too, as a pulled
    // adapter's does; the exchange closes it quietly.
    void TearDown() override {
        // Has to come before the base class closes the port: that call on a line still open but
        // hung up would fail.
        exchange.ClosePort();
        ReadCommand::TearDown();
    }
};

class ReadCommandLineLostAt : public ReadCommandLineLost,
                              public ::testing::WithParamInterface<int> {};

TEST_P(ReadCommandLineLostAt, KeepsTheBlocksBeforeIt) {
    const int block = GetParam();
    // The line goes away when this block is requested. The cases take the first block, with
    // nothing read yet, the second, one in the middle and the last.
    device->SetBlockFault(block, sim::Fault::HangUp());
    WriteFile(file, NeverFilledFile());
    dialog.Choose(file);
    // The simulator's two ends of the line go with the hang-up.
    const int descriptors = OpenDescriptors() - 2;

    const ArchiveResult result = ReadArchiveCommand(context);

    EXPECT_EQ(result.outcome, ArchiveOutcome::PortLost);
    EXPECT_EQ(result.blocksRead, block - 1);
    // Fatal, because rethrowing a null exception pointer on the next line would be undefined
    // behaviour.
    ASSERT_TRUE(result.portFailure);
    EXPECT_THROW(std::rethrow_exception(result.portFailure), Exception);
    EXPECT_EQ(result.portFailureText,
              "Чтение из порта " + simulator.PortPath() + ": устройство отключено (ошибка 5)");
    EXPECT_TRUE(sim_test::HoldsBlocksBefore(file, archive, block));
    EXPECT_EQ(device->RequestedBlocks(), BlocksUpTo(block));
    // Not even the final message is shown, unlike after an error reply, where the read ends with
    // its usual message.
    EXPECT_TRUE(messages.Shown().empty());
    // The list differs from FinishedView in one point: there is no "Закончено чтение архива"
    // before the label is hidden. The lost block has its step, since the bar moves before the
    // request.
    std::vector<std::string> events{std::string("ShowStatus ") + kReadingText, "StartProgress 64"};
    events.insert(events.end(), static_cast<std::size_t>(block), "Step");
    events.push_back("HideProgress");
    events.push_back("HideStatus");
    EXPECT_EQ(view.events, events);
    EXPECT_FALSE(view.statusVisible);
    EXPECT_FALSE(view.progressVisible);
    // Only the start of the outcome text is compared, over the length of the cut-short text,
    // because the outcome text may go on after it. For block 20 the sentence names block 20 and 19
    // blocks read.
    EXPECT_EQ(ArchiveOutcomeText(result).substr(0, ReadCutShortText(result).size()),
              "Чтение архива прервано на блоке " + std::to_string(block) +
                  " из 64 (прочитано блоков: " + std::to_string(block - 1) +
                  "): " + result.portFailureText);
    // The archive file is closed all the same.
    EXPECT_EQ(OpenDescriptors(), descriptors);
    EXPECT_EQ(files.CountCalls("close " + file), 1);
}

INSTANTIATE_TEST_SUITE_P(Blocks, ReadCommandLineLostAt, ::testing::Values(1, 2, 20, 64),
                         [](const auto& info) { return "AtBlock" + std::to_string(info.param); });

// A filled file takes the records read only from its newest record on: a
// line lost before the read came to it leaves the file as it was, and the
// words say why nothing was added.
TEST_F(ReadCommandLineLost, BeforeTheNewestRecordLeavesAFilledFileAsItWas) {
    // Position 40 is in block 3 and the line is lost at block 2. One block has been read by then,
    // but without the match it is not known where its records join those of the file.
    const Bytes before = FilledFile(archive, 40, 16);
    WriteFile(file, before);
    device->SetBlockFault(2, sim::Fault::HangUp());
    dialog.Choose(file);

    const ArchiveResult result = ReadArchiveCommand(context);

    EXPECT_EQ(result.outcome, ArchiveOutcome::PortLost);
    EXPECT_EQ(ReadFile(file), before);
    EXPECT_EQ(result.appended, 0);
    EXPECT_NE(ReadCutShortText(result).find(
                  "прочитанные записи не добавлены: чтение не дошло до последней записи файла"),
              std::string::npos)
        << ReadCutShortText(result);
}

// ------------------------------------------------- the write-back before the final box

TEST_F(ReadCommand, FileIsWrittenAndReleasedBeforeTheFinalBox) {
    device->SetBlockFault(10, sim::Fault::ExceptionReply(sim::kExceptionBusy));
    WriteFile(file, NeverFilledFile());
    // At each box: the file as on disk, and whether another command could take it.
    std::vector<Bytes> fileAtBox;
    std::vector<OpenResult> otherAtBox;
    messages.onShow = [&](const ShownMessage&) {
        fileAtBox.push_back(ReadFile(file));
        ArchiveFd other(SystemFileSystem(), kNoFile);
        // A second open of the same file with an exclusive lock, as another command would do it.
        // It meets the running command's lock although both are in one process, so the result
        // shows whether the command still holds the file.
        otherAtBox.push_back(OpenArchiveFile(SystemFileSystem(), file, FileAccess::ReadWrite,
                                             FileCreation::Existing, ArchiveLock::Exclusive,
                                             other));
    };

    EXPECT_EQ(Read(file), ArchiveOutcome::ExchangeFailed);

    // Fatal, since the lines below index both boxes: the exchange error first, the final message
    // second.
    ASSERT_EQ(messages.Texts().size(), 2u);
    EXPECT_EQ(messages.Texts()[1], kDoneText);
    ASSERT_EQ(fileAtBox.size(), 2u);
    // The exchange error comes while the command still holds the file, the
    // final box once the blocks read so far are on disk.
    EXPECT_EQ(fileAtBox[0], NeverFilledFile());
    EXPECT_EQ(fileAtBox[1], ReadFile(file));
    EXPECT_EQ(ImageOf(fileAtBox[1]).NextWriteOffset, 7040);
    EXPECT_EQ(otherAtBox, (std::vector<OpenResult>{OpenResult::Busy, OpenResult::Opened}));
}

// ------------------------------------------------- one command per file

TEST_F(ReadCommand, OtherCommandsOnTheFileAreRefusedWhileAReadRuns) {
    WriteFile(file, NeverFilledFile());
    ScriptedMessageBoxes otherMessages;
    ScriptedFileDialog otherDialog;
    NoArchiveProgressView otherView;
    FailingFileSystem otherFiles;
    // Lists and not single values: comparing with a list of one proves that the step handler ran
    // the other commands exactly once.
    std::vector<ArchiveOutcome> reads;
    std::vector<ArchiveOutcome> creates;
    int requestsBefore = -1;
    int requestsAfter = -1;
    view.onStep = [&] {
        // Runs the other commands once, in the middle of the read, at a moment when the file is
        // open and locked.
        if (view.position != 3) return;
        requestsBefore = device->ValidRequests();
        // The second context shares just the exchange with the running read. With a dialog,
        // messages, view and file system of its own, what it does can be told apart from what the
        // read does.
        ArchiveCommandContext other(otherDialog, otherMessages, otherView, exchange, otherFiles);
        otherDialog.Choose(file);
        reads.push_back(ReadArchiveCommand(other).outcome);
        otherDialog.Choose(file);
        creates.push_back(CreateArchiveCommand(other).outcome);
        requestsAfter = device->ValidRequests();
    };

    EXPECT_EQ(Read(file), ArchiveOutcome::Completed);

    EXPECT_EQ(reads, std::vector<ArchiveOutcome>{ArchiveOutcome::Busy});
    EXPECT_EQ(creates, std::vector<ArchiveOutcome>{ArchiveOutcome::Busy});
    // Refused at once, before the question of the create command.
    EXPECT_EQ(Described(otherMessages),
              (std::vector<std::string>{
                  kBusyBox,
                  "Box \"Файл архива занят другой программой\" \"Создание файла\" Warning Ok"}));
    EXPECT_EQ(otherFiles.CountCalls("pwrite"), 0);
    // No request was added between the two counts, so the refused commands did not get between the
    // running read and its device.
    EXPECT_EQ(requestsAfter, requestsBefore);
    // The running read goes on undisturbed.
    EXPECT_EQ(Described(messages), std::vector<std::string>{kDoneMessage});
    EXPECT_EQ(device->ValidRequests(), 64);
    EXPECT_EQ(ImageOf(ReadFile(file)).NextWriteOffset, 0);
}

TEST_F(ReadCommand, FileHeldByAnotherProcessIsRefusedUntilThatProcessIsKilled) {
    const Bytes before = FilledFile(archive, 3, 24);
    WriteFile(file, before);
    // Holds the lock from another process, which the test can then kill.
    LockHolder holder(file);
    ASSERT_TRUE(holder.Holding());

    EXPECT_EQ(Read(file), ArchiveOutcome::Busy);

    EXPECT_EQ(Described(messages), std::vector<std::string>{kBusyBox});
    EXPECT_TRUE(view.events.empty());
    EXPECT_EQ(device->ValidRequests(), 0);
    EXPECT_EQ(files.CountCalls("pwrite"), 0);
    EXPECT_EQ(ReadFile(file), before);

    // A lock goes with the process that held it.
    ASSERT_TRUE(holder.Kill());
    messages.Clear();
    EXPECT_EQ(Read(file), ArchiveOutcome::Matched);
    EXPECT_EQ(Described(messages), std::vector<std::string>{kDoneMessage});
    EXPECT_EQ(ReadFile(file), AfterAppend(before, archive, 3));
}

TEST_F(ReadCommand, FileReplacedBetweenOpenAndLockIsOpenedAgain) {
    // Another command's write-back renames its new file over the name just
    // after this command opened the old one: the records to keep are in
    // the new file, so that is the one to lock, read and merge into.
    WriteFile(file, NeverFilledFile());
    const Bytes replacement = FilledFile(archive, 3, 24);
    WriteFile(dir / "replacement", replacement);
    int locks = 0;
    files.beforeLock = [&] {
        // Only the first lock is met with a replaced file; at the second one the name and the open
        // file agree again.
        if (++locks == 1) {
            ASSERT_EQ(::rename((dir / "replacement").c_str(), file.c_str()), 0);
        }
    };

    EXPECT_EQ(Read(file), ArchiveOutcome::Matched);

    // Two locks show that the command noticed the change after the first and opened the file anew.
    // Without that it would lock and read the old file, and its own rename would then throw away
    // the records of the replacement.
    EXPECT_EQ(locks, 2);
    EXPECT_EQ(ReadFile(file), AfterAppend(replacement, archive, 3));
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"archive.dat", "archive.history.sqlite"}));
}

struct LockFailureCase {
    const char* name;
    // The errno value with which the lock call fails.
    int error;
    ArchiveOutcome outcome;
};

void PrintTo(const LockFailureCase& c, std::ostream* os) { *os << c.name; }

class ReadLockFails : public ReadCommand, public ::testing::WithParamInterface<LockFailureCase> {};

// An error saying that the lock is held gives Busy. Errors saying that locks are not available let
// the read go on without one, and another error counts as a file that cannot be opened.
TEST_P(ReadLockFails, OnlyAHeldLockRefusesTheFile) {
    const LockFailureCase& c = GetParam();
    WriteFile(file, NeverFilledFile());
    files.FailLock(c.error);

    EXPECT_EQ(Read(file), c.outcome);

    if (c.outcome == ArchiveOutcome::Completed) {
        EXPECT_EQ(Described(messages), std::vector<std::string>{kDoneMessage});
        EXPECT_EQ(ImageOf(ReadFile(file)).NextWriteOffset, 0);
    } else {
        EXPECT_EQ(Described(messages),
                  std::vector<std::string>{c.outcome == ArchiveOutcome::Busy ? kBusyBox
                                                                             : kCannotOpenMessage});
        // Both refusals come before the first request, and the file stays never filled.
        EXPECT_EQ(device->ValidRequests(), 0);
        EXPECT_EQ(ReadFile(file), NeverFilledFile());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadLockFails,
    ::testing::Values(LockFailureCase{"HeldByAnother", EWOULDBLOCK, ArchiveOutcome::Busy},
                      // File systems without locks are used as before, unlocked.
                      LockFailureCase{"NoLockServer", ENOLCK, ArchiveOutcome::Completed},
                      LockFailureCase{"LocksNotSupported", EOPNOTSUPP, ArchiveOutcome::Completed},
                      LockFailureCase{"OtherError", EIO, ArchiveOutcome::OpenFailed}),
    [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------- only regular files

class ReadIntoNode : public ReadCommand, public ::testing::WithParamInterface<NodeCase> {};

TEST_P(ReadIntoNode, OnlyARegularFileIsReadInto) {
    const NodeKind kind = GetParam().kind;
    ASSERT_TRUE(MakeNode(kind, file, NeverFilledFile()));

    const ArchiveOutcome outcome = Read(file);

    // Checked for every kind, the link included: the write-back has to replace the link's target
    // and not the link itself.
    EXPECT_TRUE(IsNodeOfKind(kind, file));
    if (kind == NodeKind::SymlinkToRegular) {
        EXPECT_EQ(outcome, ArchiveOutcome::Completed);
        EXPECT_EQ(ImageOf(ReadFile(file + ".target")).NextWriteOffset, 0);
        return;
    }
    // Refused at once: not waiting for a FIFO's writer, nothing written anywhere.
    EXPECT_EQ(outcome, ArchiveOutcome::OpenFailed);
    EXPECT_EQ(Described(messages), std::vector<std::string>{kCannotOpenMessage});
    EXPECT_TRUE(view.events.empty());
    EXPECT_EQ(device->ValidRequests(), 0);
    EXPECT_EQ(files.CountCalls("pwrite"), 0);
    EXPECT_EQ(files.CountCalls("rename"), 0);
}

INSTANTIATE_TEST_SUITE_P(Kinds, ReadIntoNode, ::testing::ValuesIn(kNodeCases), NodeCaseName());

// ------------------------------------------------- copies left by a killed write-back

struct PlantedEntry {
    const char* name;
    enum class Kind { File, Folder, Symlink, Fifo, OtherUsersFile } kind;
    bool removed;
};

// Beside "archive.dat".
const PlantedEntry kPlantedEntries[] = {
    {".archive.dat.k3x9q0ab.tmp", PlantedEntry::Kind::File, true},
    {".archive.dat.zzzzzzzz.tmp", PlantedEntry::Kind::File, true},
    {".archive.dat.01234567.tmp", PlantedEntry::Kind::File, true},
    {".other.dat.k3x9q0ab.tmp", PlantedEntry::Kind::File, false},
    {".xarchive.dat.k3x9q0ab.tmp", PlantedEntry::Kind::File, false},
    {".archive.dat.k3x9q0a.tmp", PlantedEntry::Kind::File, false},
    {".archive.dat.k3x9q0abc.tmp", PlantedEntry::Kind::File, false},
    {".archive.dat.K3X9Q0AB.tmp", PlantedEntry::Kind::File, false},
    {".archive.dat.k3x9-0ab.tmp", PlantedEntry::Kind::File, false},
    {"archive.dat.k3x9q0ab.tmp", PlantedEntry::Kind::File, false},
    {".archive.dat.k3x9q0ab.tmq", PlantedEntry::Kind::File, false},
    {".archive.dat.k3x9q0ab.tmp.1", PlantedEntry::Kind::File, false},
    {".archive.dat.folder00.tmp", PlantedEntry::Kind::Folder, false},
    {".archive.dat.symlink0.tmp", PlantedEntry::Kind::Symlink, false},
    {".archive.dat.fifo0000.tmp", PlantedEntry::Kind::Fifo, false},
    {".archive.dat.others00.tmp", PlantedEntry::Kind::OtherUsersFile, false},
};

class StaleCopies : public ReadCommand {
  protected:
    // False for an entry this user cannot make.
    bool Plant(const PlantedEntry& entry) {
        const std::string path = dir / entry.name;
        switch (entry.kind) {
            case PlantedEntry::Kind::File:
                WriteFile(path, Bytes(8196, 0x11));
                return true;
            case PlantedEntry::Kind::Folder:
                return ::mkdir(path.c_str(), 0700) == 0;
            case PlantedEntry::Kind::Symlink:
                // The link leads to a file of known contents, so the test can also check that a
                // link with a fitting name does not cost the file behind it.
                WriteFile(dir / "kept.txt", Bytes(3, 0x22));
                return ::symlink((dir / "kept.txt").c_str(), path.c_str()) == 0;
            case PlantedEntry::Kind::Fifo:
                return ::mkfifo(path.c_str(), 0600) == 0;
            case PlantedEntry::Kind::OtherUsersFile:
                WriteFile(path, Bytes(8196, 0x11));
                // Only root may give a file away. For other users this returns false with the file
                // already written, so the caller has to remove it again.
                return ::geteuid() == 0 && ::chown(path.c_str(), 4321, 4321) == 0;
        }
        return false;
    }
};

TEST_F(StaleCopies, TheNextReadRemovesOnlyItsOwnArchivesCopies) {
    const Bytes before = FilledFile(archive, 3, 24);
    WriteFile(file, before);
    std::vector<const PlantedEntry*> planted;
    for (const PlantedEntry& entry : kPlantedEntries) {
        // An entry that could not be made is unlinked and left out of the checks. Otherwise a file
        // meant to be another user's would be left as the user's own, with a name the read does
        // remove.
        if (Plant(entry)) {
            planted.push_back(&entry);
        } else {
            ::unlink((dir / entry.name).c_str());
        }
    }

    EXPECT_EQ(Read(file), ArchiveOutcome::Matched);

    EXPECT_EQ(ReadFile(file), AfterAppend(before, archive, 3));
    for (const PlantedEntry* entry : planted) {
        // Checks both directions: leftover copies of this archive are gone, and everything else
        // planted is still there.
        EXPECT_EQ(FileExists(dir / entry->name), !entry->removed) << entry->name;
    }
    EXPECT_EQ(ReadFile(dir / "kept.txt"), Bytes(3, 0x22));
}

TEST_F(StaleCopies, AreLeftAloneWhileAnotherProcessHoldsTheFile) {
    // The holder may be writing its copy right now.
    WriteFile(file, NeverFilledFile());
    const std::string copy = dir / ".archive.dat.k3x9q0ab.tmp";
    WriteFile(copy, Bytes(100, 0x11));
    LockHolder holder(file);
    ASSERT_TRUE(holder.Holding());
    EXPECT_EQ(Read(file), ArchiveOutcome::Busy);
    EXPECT_TRUE(FileExists(copy));
    // The refusal comes before the clean-up. Removing copies without holding the lock could take
    // away the one the other process is about to rename.
    EXPECT_EQ(files.CountCalls("unlink"), 0);
}

TEST_F(StaleCopies, AreLookedForBesideTheFileALinkLeadsTo) {
    const std::string real = dir / "real.dat";
    WriteFile(real, NeverFilledFile());
    // The archive is chosen through a link. Copies are named after the real file, so the leftover
    // of "real.dat" must go, while the one with the link's name is not this archive's and stays.
    ASSERT_EQ(::symlink(real.c_str(), file.c_str()), 0);
    WriteFile(dir / ".real.dat.k3x9q0ab.tmp", Bytes(100, 0x11));
    WriteFile(dir / ".archive.dat.k3x9q0ab.tmp", Bytes(100, 0x11));

    EXPECT_EQ(Read(file), ArchiveOutcome::Completed);

    // The history file, in contrast, is named after the path the user chose and not after the
    // link's target.
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{".archive.dat.k3x9q0ab.tmp", "archive.dat",
                                                     "archive.history.sqlite", "real.dat"}));
}

TEST_F(StaleCopies, ACopyGivenToTheArchivesOwnerCountsAsOurs) {
    // Root gives its copy the owner of the archive at once.
    if (::geteuid() != 0) GTEST_SKIP() << "only root writes copies for another user";
    WriteFile(file, NeverFilledFile());
    // The archive now belongs to a user other than the one running the test, so a copy with that
    // same owner has to be accepted as a leftover. The copy of a third user, 4322, has a fitting
    // name too but must stay.
    ASSERT_EQ(::chown(file.c_str(), 4321, 4321), 0);
    const std::string ownersCopy = dir / ".archive.dat.k3x9q0ab.tmp";
    const std::string strangersCopy = dir / ".archive.dat.s7r4ng3r.tmp";
    WriteFile(ownersCopy, Bytes(100, 0x11));
    WriteFile(strangersCopy, Bytes(100, 0x11));
    ASSERT_EQ(::chown(ownersCopy.c_str(), 4321, 4321), 0);
    ASSERT_EQ(::chown(strangersCopy.c_str(), 4322, 4322), 0);

    EXPECT_EQ(Read(file), ArchiveOutcome::Completed);

    EXPECT_FALSE(FileExists(ownersCopy));
    EXPECT_TRUE(FileExists(strangersCopy));
}

TEST_F(ReadCommand, ABackupThatCannotBeWrittenIsToldOnceTheProgressIsGone) {
    // No device record is the file's newest: the read would replace every
    // record, and the copy it keeps first cannot be written.
    Bytes before = FilledFile(archive, 0, 4000);
    {
        ArchiveImage image = ImageOf(before);
        // A record the device does not have, so the read goes through all 64 blocks without a
        // match.
        image.SlotAt(NewestSlotOffset(4000)) = {0x5A, 0xA5, 1, 2, 3, 4, 5, 6};
        before = FileOf(image);
    }
    WriteFile(file, before);
    // Fails the backup partway through and leaves writes to other files working, so the outcome is
    // due to the backup alone.
    files.FailWritesAfter(100, ENOSPC,
                          [](const std::string& path) { return path.ends_with(".bak"); });
    // Starts as true so that the check below also fails if no box is shown at all.
    bool progressShownWithTheBox = true;
    messages.onShow = [&](const ShownMessage&) {
        progressShownWithTheBox = view.statusVisible || view.progressVisible;
    };

    EXPECT_EQ(Read(file), ArchiveOutcome::BackupFailed);

    EXPECT_EQ(Described(messages),
              std::vector<std::string>{std::string("Box \"") + kReadBackupFailedText +
                                       "\" \"Открытие файла архива\" Error Ok"});
    EXPECT_FALSE(progressShownWithTheBox);
    std::vector<std::string> events = FinishedView(64);
    // Removes the entry before the last: FinishedView ends with HideProgress, SetStatusText and
    // HideStatus, and the middle one is not expected here.
    events.erase(events.end() - 2);  // no "Закончено чтение архива"
    EXPECT_EQ(view.events, events);
    // The archive is not replaced when its backup could not be kept.
    EXPECT_EQ(ReadFile(file), before);
}

TEST_F(ReadCommand, UsesTheSelectedDevice) {
    sim::Device& other = simulator.GetBus().AddDevice(31, sim::EmptyArchive());
    // The index counts from 0 and the device addresses from 1, so index 30 is the device at
    // address 31.
    context.deviceIndex = 30;
    WriteFile(file, NeverFilledFile());
    EXPECT_EQ(Read(file), ArchiveOutcome::Completed);
    EXPECT_EQ(other.ValidRequests(), 64);
    EXPECT_EQ(device->ValidRequests(), 0);
    // The second device is empty and the first is not, so a ring full of 0xFF also shows whose
    // records were written.
    Bytes expected(8192, 0xFF);
    expected.insert(expected.end(), {0, 0, 0, 0});
    EXPECT_EQ(ReadFile(file), expected);
}

}  // namespace
}  // namespace archive_test
