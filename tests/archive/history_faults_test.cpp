// The history when the disk is full and when two programs add to it at
// once: a small tmpfs of its own (mounted in a private mount namespace, so
// nothing is left mounted), and processes of their own. Linux only.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "archive/history_store.h"
#include "archive/history_update.h"
#include "history_test_support.h"
#include "platform/utf8_path.h"

namespace {

using namespace history_test;
using ::testing::HasSubstr;

const HistoryReadInfo kRead{"/dev/ttyUSB0", 1, "9600 бит/с, 8N2"};

std::int64_t CountOf(const fs::path& history) {
    auto opened = HistoryStore::Open(history, HistoryAccess::Look);
    if (!opened) return -1;
    auto span = opened.value->Span();
    return span ? span.value.records : -1;
}

// A tmpfs of `size` at `folder`, seen by this process alone; empty `why`
// when it is mounted.
class SmallDisk {
  public:
    SmallDisk(const fs::path& folder, const std::string& size) : folder_(folder) {
        fs::create_directories(folder);
        if (::unshare(CLONE_NEWNS) != 0) {
            why_ = std::string("no mount namespace of its own: ") + std::strerror(errno);
            return;
        }
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", folder.c_str(), "tmpfs", 0, ("size=" + size).c_str()) != 0) {
            why_ = std::string("a tmpfs cannot be mounted: ") + std::strerror(errno);
            return;
        }
        mounted_ = true;
    }
    ~SmallDisk() {
        if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
    }
    const std::string& Why() const { return why_; }

    // Writes until the disk is full; the file that holds it all.
    fs::path Fill() const {
        const fs::path filler = folder_ / "filler";
        const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const std::vector<char> block(4096, 'f');
        while (::write(fd, block.data(), block.size()) > 0) {
        }
        ::close(fd);
        return filler;
    }

  private:
    fs::path folder_;
    bool mounted_ = false;
    std::string why_;
};

TEST(HistoryDiskFull, TheArchiveFileStaysAndTheHistoryAsItWasUntilThereIsRoom) {
    Folder folder;
    SmallDisk disk(folder.Path() / "disk", "256k");
    if (!disk.Why().empty()) GTEST_SKIP() << disk.Why();
    const fs::path archive = folder / "disk/котельная 3.dat";
    const std::vector<HistoryRecord> device = Timeline(Record(2026, 1, 1, 0, 0), 1'020);
    const std::vector<HistoryRecord> firstRead(device.begin(), device.begin() + 100);
    ASSERT_TRUE(AddReadToHistory(archive, RingOf(firstRead), kRead, Moment(2026, 1, 3)).updated);
    const ArchiveImage image = RingOf(device);
    WriteBytes(archive, FileOf(image));
    const fs::path filler = disk.Fill();

    const HistoryUpdate full = AddReadToHistory(archive, image, kRead, Moment(2026, 1, 23));

    EXPECT_FALSE(full.updated);
    EXPECT_EQ(HistoryNotUpdatedText(full),
              "история не обновлена: на диске нет места для файла истории " +
                  Utf8Of(HistoryPathFor(archive)));
    EXPECT_EQ(ReadBytes(archive), FileOf(image));
    EXPECT_EQ(CountOf(HistoryPathFor(archive)), 100);

    fs::remove(filler);
    const HistoryUpdate next = AddReadToHistory(archive, image, kRead, Moment(2026, 1, 23));
    EXPECT_TRUE(next.updated) << next.problem;
    EXPECT_EQ(next.added, 920);
    EXPECT_EQ(CountOf(HistoryPathFor(archive)), 1'020);
}

// The window and orbi3-cli adding to one history at the same moment: each
// waits for the other's transaction, and no record is lost.
TEST(HistoryTwoPrograms, WaitForEachOtherAndLoseNothing) {
    Folder folder;
    const fs::path archive = folder / "общий.dat";
    constexpr int kPrograms = 2;
    constexpr int kReads = 15;
    const std::vector<HistoryRecord> device = Timeline(Record(2026, 1, 1, 0, 0), 3'000);

    std::vector<pid_t> children;
    for (int program = 0; program < kPrograms; ++program) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // Each program its own records, in rings of 100.
            int failures = 0;
            for (int read = 0; read < kReads; ++read) {
                const auto from = device.begin() + (program * kReads + read) * 100;
                const ArchiveImage ring = RingOf(std::vector<HistoryRecord>(from, from + 100));
                if (!AddReadToHistory(archive, ring, kRead, Moment(2026, 3, 1)).updated) ++failures;
            }
            ::_exit(failures);
        }
        children.push_back(pid);
    }
    for (const pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "failed updates: " << status;
    }

    EXPECT_EQ(CountOf(HistoryPathFor(archive)), kPrograms * kReads * 100);
    auto opened = HistoryStore::Open(HistoryPathFor(archive), HistoryAccess::Look);
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened.value->Reads().value.size(), static_cast<std::size_t>(kPrograms * kReads));
}

}  // namespace
