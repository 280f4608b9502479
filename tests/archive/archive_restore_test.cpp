// A kept copy put back in place of its archive file: real files in a
// temporary folder, alike on Linux and Windows. The file held by another
// command is held by a second open in this process, which the lock
// refuses as it refuses another process.
#include "archive/archive_restore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "archive/archive_format.h"
#include "platform/utf8_path.h"
#include "support/failing_file_system.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// A filled archive whose records all carry `mark` in Data0.
Bytes Archive(std::uint8_t mark) {
    // Each byte starts as 0xFF, so the slots after the ten filled ones stay 0xFF. The eight-byte
    // records begin at offset 0, and the next write offset sits behind the ring, at 8192.
    Bytes bytes(kArchiveFileSize, 0xFF);
    for (int slot = 0; slot < 10; ++slot) {
        const std::uint8_t record[8] = {mark, 0, 1, 2, 3, 4, 5, 0};
        // Slot n starts at byte n * 8, so slot 9 fills bytes 72 to 79. Archives with different
        // marks differ in the first byte of each record, and that is how the tests tell their
        // contents apart.
        std::copy(std::begin(record), std::end(record), bytes.begin() + slot * 8);
    }
    // The next write offset points just past the tenth record, 10 * 8 = 80, and is stored low byte
    // first: byte 8192 becomes 0x50 and the three after it 0.
    const std::int32_t next = 10 * 8;
    for (int i = 0; i < 4; ++i) bytes[8192 + i] = static_cast<std::uint8_t>(next >> (8 * i));
    return bytes;
}

// Both contents have to be defined above the case table, which copies them while the statics of
// this file are initialised in order of definition; a table placed higher would copy them before
// they are built.
const Bytes kCurrent = Archive(0x11);
const Bytes kKept = Archive(0x22);

// GoogleTest builds a new fixture object for each test, so each has a folder of its own, and
// Names() tells what that test and its restore left there.
class Restore : public ::testing::Test {
  protected:
    fs::path PathOf(const std::string& name) const { return folder_.PathOf(name); }
    static void Write(const fs::path& path, const Bytes& bytes) { TempFolder::Write(path, bytes); }
    static Bytes Read(const fs::path& path) { return TempFolder::Read(path); }
    std::vector<std::string> Names() const { return folder_.Names(); }

  private:
    TempFolder folder_{"orbi3-restore-тест"};
};

// One row: the files to lay out and how the restore must end. Outcome and error are checked apart,
// because a missing copy is CopyFailed with ENOENT and a copy of 100 bytes is CopyFailed with 0.
struct RestoreCase {
    const char* name;
    const char* copy;                  // the copy restored from
    std::optional<Bytes> copyContent;  // nothing: no such file
    bool archiveExists;
    bool held;  // another command holds the archive file
    ArchiveOutcome outcome;
    int error;  // errno of the outcome, 0 for none
};

void PrintTo(const RestoreCase& c, std::ostream* os) { *os << c.name; }

// Rows that expect NotACopy still have a whole file to restore from and an existing archive file,
// so the name alone is the reason for the refusal.
const RestoreCase kRestoreCases[] = {
    {"Copy", "котельная 3.dat.20260615-104207.bak", kKept, true, false, ArchiveOutcome::Restored,
     0},
    {"SecondCopyOfASecond", "котельная 3.dat.20260615-104207-2.bak", kKept, true, false,
     ArchiveOutcome::Restored, 0},
    // It leads to a copy, which is no archive file to restore.
    {"CopyOfACopy", "котельная 3.dat.20260615-104207.bak.20260616-090000.bak", kKept, true, false,
     ArchiveOutcome::NotACopy, 0},
    {"NoCopysName", "котельная 3.dat.bak", kKept, true, false, ArchiveOutcome::NotACopy, 0},
    {"ArchiveIsNoCopy", "котельная 3.dat", kCurrent, true, false, ArchiveOutcome::NotACopy, 0},
    {"MissingArchiveFile", "котельная 3.dat.20260615-104207.bak", kKept, false, false,
     ArchiveOutcome::OpenFailed, ENOENT},
    {"MissingCopy", "котельная 3.dat.20260615-104207.bak", std::nullopt, true, false,
     ArchiveOutcome::CopyFailed, ENOENT},
    {"DamagedCopy", "котельная 3.dat.20260615-104207.bak", Bytes(100, 0xFF), true, false,
     ArchiveOutcome::CopyFailed, 0},
    {"HeldArchiveFile", "котельная 3.dat.20260615-104207.bak", kKept, true, true,
     ArchiveOutcome::Busy, 0},
};

// Restore already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring a second Test base.
class RestoreTable : public Restore, public ::testing::WithParamInterface<RestoreCase> {};

TEST_P(RestoreTable, PutsTheCopyBackOnlyInPlaceOfItsArchiveFile) {
    const RestoreCase& c = GetParam();
    const fs::path archive = PathOf("котельная 3.dat");
    const fs::path copy = PathOf(c.copy);
    // When the row restores from the archive file itself, the two paths are one file. It is then
    // written once, below, with that row's kCurrent, and the check that it is unchanged still
    // holds.
    if (c.archiveExists && copy != archive) Write(archive, kCurrent);
    if (c.copyContent) Write(copy, *c.copyContent);
    std::vector<std::string> before = Names();
    // The holder stands outside the if so that it is still in scope, with its lock, when the
    // restore runs.
    ArchiveFd holder(SystemFileSystem(), kNoFile);
    if (c.held) {
        ASSERT_EQ(OpenArchiveFile(SystemFileSystem(), archive, FileAccess::ReadWrite,
                                  FileCreation::Existing, ArchiveLock::Exclusive, holder),
                  OpenResult::Opened);
    }

    const ArchiveResult result = RestoreArchiveFromCopy(copy);

    EXPECT_EQ(result.command, ArchiveCommand::Restore);
    EXPECT_EQ(result.outcome, c.outcome) << ArchiveOutcomeText(result);
    EXPECT_EQ(result.fileError.value(), c.error) << result.fileError.message();
    EXPECT_EQ(result.copyPath, Utf8Of(copy));
    if (c.outcome != ArchiveOutcome::Restored) {
        // Nothing changed, nothing was made.
        EXPECT_EQ(Names(), before);
        if (c.archiveExists) {
            EXPECT_EQ(Read(archive), kCurrent);
        }
        EXPECT_TRUE(result.backupPath.empty());
        return;
    }
    EXPECT_EQ(result.fileName, Utf8Of(archive));
    EXPECT_EQ(Read(archive), kKept);
    EXPECT_EQ(Read(copy), kKept);
    // The file as it was is a copy of its own, beside the others.
    ASSERT_FALSE(result.backupPath.empty());
    const fs::path kept = PathFromUtf8(result.backupPath);
    EXPECT_EQ(ArchiveFileOfCopy(kept), archive);
    EXPECT_EQ(Read(kept), kCurrent);
    // Exactly one name may be new, the restore's own copy; a leftover temporary file would fail
    // the comparison. push_back puts the name last, so the list is sorted again first.
    before.push_back(Utf8Of(kept.filename()));
    std::sort(before.begin(), before.end());
    EXPECT_EQ(Names(), before);
    EXPECT_EQ(ArchiveOutcomeText(result), "Файл архива " + Utf8Of(archive) +
                                              " восстановлен из копии " + Utf8Of(copy) +
                                              "; прежний файл сохранен как " + result.backupPath);
}

INSTANTIATE_TEST_SUITE_P(Cases, RestoreTable, ::testing::ValuesIn(kRestoreCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Restore, IsUndoneByRestoringTheCopyItKept) {
    const fs::path archive = PathOf("a.dat");
    Write(archive, kCurrent);
    Write(PathOf("a.dat.20260615-104207.bak"), kKept);

    // The archive's marks go 0x11, 0x22, 0x11: the first restore keeps the 0x11 file as its copy,
    // and restoring that one brings it back and keeps the 0x22 file in turn.
    const ArchiveResult first = RestoreArchiveFromCopy(PathOf("a.dat.20260615-104207.bak"));
    ASSERT_EQ(first.outcome, ArchiveOutcome::Restored);
    ASSERT_EQ(Read(archive), kKept);
    const ArchiveResult undo = RestoreArchiveFromCopy(PathFromUtf8(first.backupPath));

    EXPECT_EQ(undo.outcome, ArchiveOutcome::Restored);
    EXPECT_EQ(Read(archive), kCurrent);
    EXPECT_EQ(Read(PathFromUtf8(undo.backupPath)), kKept);
}

TEST_F(Restore, TheOldestOfTenCopiesStaysWhenItIsPutBack) {
    const fs::path archive = PathOf("a.dat");
    Write(archive, kCurrent);
    for (int day = 10; day < 20; ++day) {
        Write(PathOf("a.dat.202606" + std::to_string(day) + "-104207.bak"), kKept);
    }

    const ArchiveResult result = RestoreArchiveFromCopy(PathOf("a.dat.20260610-104207.bak"));

    ASSERT_EQ(result.outcome, ArchiveOutcome::Restored);
    EXPECT_EQ(Read(archive), kKept);
    const std::vector<fs::path> copies = ListBackupCopies(SystemFileSystem(), archive);
    // The ten copies of days 10 to 19 and the one the restore made. It does not clear down to ten,
    // which would take the very copy being put back. The list runs from the newest to the oldest.
    EXPECT_EQ(copies.size(), 11u);
    EXPECT_EQ(copies.front(), PathFromUtf8(result.backupPath));
    EXPECT_EQ(copies.back().filename(), "a.dat.20260610-104207.bak");
    // The next copy made goes back to ten, and takes the oldest.
    ArchiveFd fd(SystemFileSystem(), kNoFile);
    ASSERT_EQ(OpenArchiveFile(SystemFileSystem(), archive, FileAccess::ReadWrite,
                              FileCreation::Existing, ArchiveLock::Exclusive, fd),
              OpenResult::Opened);
    // KeepBackupCopy takes the open file, hence the exclusive open above, and its result is empty
    // when no copy was kept. It makes a twelfth copy and leaves ten, so two go, the restored one
    // among them.
    ASSERT_FALSE(KeepBackupCopy(SystemFileSystem(), fd.Get(), archive).empty());
    EXPECT_EQ(ListBackupCopies(SystemFileSystem(), archive).size(), 10u);
    EXPECT_FALSE(fs::exists(PathOf("a.dat.20260610-104207.bak")));
}

TEST_F(Restore, ADeclinedRestoreChangesNothing) {
    const fs::path archive = PathOf("a.dat");
    Write(archive, kCurrent);
    Write(PathOf("a.dat.20260615-104207.bak"), kKept);
    ArchiveResult asked;

    // The callback is asked with a result that already names both files. Answering false ends the
    // call before a copy of the old file is made, so the folder still holds two names.
    const ArchiveResult result = RestoreArchiveFromCopy(
        PathOf("a.dat.20260615-104207.bak"), SystemFileSystem(), [&](const ArchiveResult& about) {
            asked = about;
            return false;
        });

    EXPECT_EQ(result.outcome, ArchiveOutcome::Declined);
    EXPECT_EQ(asked.fileName, Utf8Of(archive));
    EXPECT_EQ(asked.copyPath, Utf8Of(PathOf("a.dat.20260615-104207.bak")));
    EXPECT_EQ(Read(archive), kCurrent);
    EXPECT_EQ(Names(), (std::vector<std::string>{"a.dat", "a.dat.20260615-104207.bak"}));
}

struct RestoreFault {
    const char* name;
    std::function<void(FailingFileSystem&)> arrange;
    ArchiveOutcome outcome;
    int error;
};

void PrintTo(const RestoreFault& c, std::ostream* os) { *os << c.name; }

// The copy restored from also ends in .bak, but it is read, not written, so a write or fsync fault
// on that suffix meets the restore's own copy. The replacement is written under a .tmp name.
// FailReads has no filter and shows the order: the copy is read before anything is made, so the
// outcome is CopyFailed and no new file is left.
const RestoreFault kRestoreFaults[] = {
    {"DiskFullForItsOwnCopy",
     [](FailingFileSystem& f) {
         f.FailWritesAfter(100, ENOSPC, [](const std::string& p) { return p.ends_with(".bak"); });
     },
     ArchiveOutcome::BackupFailed, ENOSPC},
    {"ItsOwnCopyNotFlushed",
     [](FailingFileSystem& f) {
         f.FailFsync(EIO, [](const std::string& p) { return p.ends_with(".bak"); });
     },
     ArchiveOutcome::BackupFailed, EIO},
    {"DiskFullForTheReplacement",
     [](FailingFileSystem& f) {
         f.FailWritesAfter(100, ENOSPC, [](const std::string& p) { return p.ends_with(".tmp"); });
     },
     ArchiveOutcome::WriteFailed, ENOSPC},
    {"CopyUnreadable", [](FailingFileSystem& f) { f.FailReads(EIO); }, ArchiveOutcome::CopyFailed,
     EIO},
};

class RestoreFaults : public Restore, public ::testing::WithParamInterface<RestoreFault> {};

TEST_P(RestoreFaults, LeaveTheArchiveFileAsItWas) {
    const RestoreFault& c = GetParam();
    const fs::path archive = PathOf("a.dat");
    Write(archive, kCurrent);
    Write(PathOf("a.dat.20260615-104207.bak"), kKept);
    FailingFileSystem files;
    c.arrange(files);

    const ArchiveResult result = RestoreArchiveFromCopy(PathOf("a.dat.20260615-104207.bak"), files);

    EXPECT_EQ(result.outcome, c.outcome);
    EXPECT_EQ(result.fileError.value(), c.error);
    EXPECT_EQ(Read(archive), kCurrent);
    std::vector<std::string> made;
    for (const std::string& name : Names()) {
        if (name != "a.dat" && name != "a.dat.20260615-104207.bak") made.push_back(name);
    }
    // Its own copy stays when it was made whole, before the replacement
    // failed; no half-made file stays.
    if (c.outcome == ArchiveOutcome::WriteFailed) {
        ASSERT_EQ(made.size(), 1u);
        EXPECT_EQ(Read(PathOf(made[0])), kCurrent);
    } else {
        EXPECT_EQ(made, std::vector<std::string>{});
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, RestoreFaults, ::testing::ValuesIn(kRestoreFaults),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
