// The archive's file calls on the system's own file system, in the cases
// that run alike on Linux and Windows: a durable replacement, the lock
// between two openers and the removal of a copy left by a killed command.
#include "archive/archive_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

class SystemFiles : public ::testing::Test {
  protected:
    fs::path PathOf(const std::string& name) const { return folder_.PathOf(name); }
    static void Write(const fs::path& path, const Bytes& bytes) { TempFolder::Write(path, bytes); }
    static Bytes Read(const fs::path& path) { return TempFolder::Read(path); }
    std::vector<std::string> Names() const { return folder_.Names(); }

    OpenResult Open(const fs::path& name, ArchiveLock lock, ArchiveFd& fd,
                    FileAccess access = FileAccess::ReadWrite) {
        return OpenArchiveFile(files, name, access, FileCreation::Existing, lock, fd);
    }

    ArchiveFileSystem& files = SystemFileSystem();

  private:
    TempFolder folder_{"orbi3-file-test"};
};

TEST_F(SystemFiles, ReplacementKeepsTheTailAndLeavesNoCopy) {
    const fs::path name = PathOf("a.dat");
    Write(name, Bytes(10000, 0x11));
    ArchiveFd fd(files, kNoFile);
    ASSERT_EQ(Open(name, ArchiveLock::Exclusive, fd), OpenResult::Opened);
    const Bytes head(8196, 0x22);
    ASSERT_TRUE(ReplaceFileContent(files, fd, name, head, TailPolicy::Keep));
    EXPECT_FALSE(fd.IsOpen());

    Bytes expected(10000, 0x11);
    std::fill_n(expected.begin(), head.size(), 0x22);
    EXPECT_EQ(Read(name), expected);
    EXPECT_EQ(Names(), std::vector<std::string>{"a.dat"});
}

TEST_F(SystemFiles, DroppedTailIsCutOff) {
    const fs::path name = PathOf("b.dat");
    Write(name, Bytes(20000, 0x11));
    ArchiveFd fd(files, kNoFile);
    ASSERT_EQ(Open(name, ArchiveLock::Exclusive, fd), OpenResult::Opened);
    ASSERT_TRUE(ReplaceFileContent(files, fd, name, Bytes(8196, 0xFF), TailPolicy::Drop));
    EXPECT_EQ(Read(name), Bytes(8196, 0xFF));
}

TEST_F(SystemFiles, SecondLockerIsBusyUntilTheFirstCloses) {
    const fs::path name = PathOf("c.dat");
    Write(name, Bytes(8196, 0xFF));
    ArchiveFd first(files, kNoFile);
    ASSERT_EQ(Open(name, ArchiveLock::Exclusive, first), OpenResult::Opened);
    ArchiveFd second(files, kNoFile);
    EXPECT_EQ(Open(name, ArchiveLock::Exclusive, second), OpenResult::Busy);
    EXPECT_FALSE(second.IsOpen());

    // The lock stops lockers only: a reader still reads the data.
    ArchiveFd reader(files, kNoFile);
    ASSERT_EQ(Open(name, ArchiveLock::None, reader, FileAccess::Read), OpenResult::Opened);
    std::uint8_t byte = 0;
    EXPECT_EQ(ReadFully(files, reader.Get(), {&byte, 1}, 100), 1);
    EXPECT_EQ(byte, 0xFF);

    ASSERT_TRUE(first.Close());
    EXPECT_EQ(Open(name, ArchiveLock::Exclusive, second), OpenResult::Opened);
}

TEST_F(SystemFiles, CopyLeftByAKilledCommandIsRemovedByTheNextOne) {
    const fs::path name = PathOf("d.dat");
    Write(name, Bytes(8196, 0xFF));
    Write(PathOf(".d.dat.abcd1234.tmp"), Bytes(100, 0x33));
    Write(PathOf(".d.dat.other.tmp"), Bytes(1, 0x33));  // not a name the command makes
    ArchiveFd fd(files, kNoFile);
    ASSERT_EQ(Open(name, ArchiveLock::Exclusive, fd), OpenResult::Opened);
    auto names = Names();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{".d.dat.other.tmp", "d.dat"}));
}

TEST_F(SystemFiles, AFileRenamedOverTheNameIsNoLongerTheSameFile) {
    const fs::path name = PathOf("e.dat");
    Write(name, Bytes(8196, 0xFF));
    Write(PathOf("other"), Bytes(8196, 0x11));
    ArchiveFd fd(files, kNoFile);
    // Held as a command holds it while another renames its file over the name.
    ASSERT_EQ(Open(name, ArchiveLock::Exclusive, fd), OpenResult::Opened);
    EXPECT_TRUE(IsSameFile(files, fd.Get(), name));
    EXPECT_FALSE(IsSameFile(files, fd.Get(), PathOf("other")));
    // The same size and times would not tell it: the file's identity does.
    // Moved away and another put in its place (Windows replaces no file
    // that is open): the identity follows the file, not the name.
    ASSERT_TRUE(files.MoveOver(name, PathOf("moved.dat"))) << errno;
    ASSERT_TRUE(files.MoveOver(PathOf("other"), name)) << errno;
    EXPECT_FALSE(IsSameFile(files, fd.Get(), name));
    EXPECT_TRUE(IsSameFile(files, fd.Get(), PathOf("moved.dat")));
    EXPECT_FALSE(IsSameFile(files, fd.Get(), PathOf("missing.dat")));
}

TEST_F(SystemFiles, CopiesAreListedNewestFirst) {
    const fs::path name = PathOf("f.dat");
    Write(name, Bytes(8196, 0xFF));
    for (const char* copy :
         {"f.dat.20260615-104207.bak", "f.dat.20260615-104207-2.bak", "f.dat.20260101-000000.bak",
          "f.dat.20261231-235959.bak", "f.dat.bak", "g.dat.20270101-000000.bak"}) {
        Write(PathOf(copy), Bytes(8196, 0x11));
    }
    std::vector<std::string> listed;
    for (const fs::path& copy : ListBackupCopies(files, name)) {
        EXPECT_EQ(copy.parent_path(), name.parent_path());
        listed.push_back(copy.filename().string());
    }
    EXPECT_EQ(listed,
              (std::vector<std::string>{"f.dat.20261231-235959.bak", "f.dat.20260615-104207-2.bak",
                                        "f.dat.20260615-104207.bak", "f.dat.20260101-000000.bak"}));
}

TEST_F(SystemFiles, FolderIsNoArchive) {
    ArchiveFd fd(files, kNoFile);
    EXPECT_EQ(Open(PathOf(""), ArchiveLock::Exclusive, fd), OpenResult::Failed);
    EXPECT_FALSE(fd.IsOpen());
}

}  // namespace
