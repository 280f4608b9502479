#pragma once

// Shared helpers of the archive tests: a temporary folder, whole-file
// reads and writes, a file system that fails on request, and a progress
// view that records what it was told.

#include <sys/types.h>

#include <cerrno>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "archive/archive_commands.h"
#include "archive/archive_file.h"
#include "archive/archive_format.h"

namespace archive_test {

using Bytes = std::vector<std::uint8_t>;

// A fresh folder, removed with everything in it at the end of the test.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    // The names in the folder, sorted.
    std::vector<std::string> Names() const;

  private:
    std::string path_;
};

void WriteFile(const std::string& path, const Bytes& bytes);
Bytes ReadFile(const std::string& path);
bool FileExists(const std::string& path);

Bytes NeverFilledFile();
// The file bytes of an image.
Bytes FileOf(const ArchiveImage& image);
// The image held in file bytes (the first 8196 of them).
ArchiveImage ImageOf(const Bytes& file);

// True for the hidden copy that a durable replacement writes beside a file.
bool IsTemporaryName(const std::string& path);

// The POSIX file system with failures switched on by the test, in the
// manner of a device that fails after N bytes. It also logs each call.
class FailingFileSystem : public ArchiveFileSystem {
  public:
    using PathFilter = std::function<bool(const std::string&)>;
    static bool AnyPath(const std::string&) { return true; }

    // Writes to matching files fail with `error` once `bytes` bytes have
    // gone to them; a write crossing the limit is cut short first.
    void FailWritesAfter(std::size_t bytes, int error = ENOSPC, PathFilter which = AnyPath);
    void FailFsync(int error = EIO, PathFilter which = AnyPath);
    void FailFtruncate(int error = EIO);
    void FailReads(int error = EIO);
    void FailRename(int error = EIO);
    void FailClose(int error = EIO, PathFilter which = AnyPath);
    // The folder admits no new file: creating one fails with `error`.
    void DenyNewFiles(int error = EACCES);
    // Locking fails with `error` (EWOULDBLOCK: another holds the file).
    void FailLock(int error) { lockError_ = error; }
    // Access as for a user who is not root: a file or folder without its
    // owner's write permission cannot be written.
    void EmulatePermissions() { permissions_ = true; }

    // "open <path>", "pwrite <path>", "fsync <path>", "rename <from> <to>", ...
    std::vector<std::string> calls;
    int CountCalls(const std::string& prefix) const;
    // Runs as each call above is logged, before it is made.
    std::function<void(const std::string& call)> onCall;
    // Runs before each lock is taken; the lock itself is not logged.
    std::function<void()> beforeLock;

    int Open(const std::string& path, int flags, mode_t mode) override;
    ssize_t Pread(int fd, void* buffer, std::size_t count, off_t offset) override;
    ssize_t Pwrite(int fd, const void* buffer, std::size_t count, off_t offset) override;
    int Fsync(int fd) override;
    int Ftruncate(int fd, off_t length) override;
    int Close(int fd) override;
    int Rename(const std::string& from, const std::string& to) override;
    int Unlink(const std::string& path) override;
    int Flock(int fd, int operation) override;

  private:
    std::string PathOf(int fd) const;
    void Log(std::string call);

    struct OpenFile {
        int fd;
        std::string path;
    };
    std::vector<OpenFile> open_;
    bool failWrites_ = false;
    std::size_t writeLimit_ = 0;
    std::size_t written_ = 0;
    int writeError_ = 0;
    PathFilter writeFilter_ = AnyPath;
    int fsyncError_ = 0;
    PathFilter fsyncFilter_ = AnyPath;
    int ftruncateError_ = 0;
    int readError_ = 0;
    int renameError_ = 0;
    int closeError_ = 0;
    PathFilter closeFilter_ = AnyPath;
    int newFileError_ = 0;
    int lockError_ = 0;
    bool permissions_ = false;
};

// Another process that holds the archive file's lock, as a second instance
// of the program would, until it is killed.
class LockHolder {
  public:
    // Returns once the child holds the lock; Holding() tells whether it does.
    explicit LockHolder(const std::string& path);
    ~LockHolder();
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

    bool Holding() const { return holding_; }
    // SIGKILL, as a crash would end it; true once it is gone so.
    bool Kill();

  private:
    pid_t pid_ = -1;
    bool holding_ = false;
};

// Kinds of things that may stand where an archive file is expected.
enum class NodeKind {
    Regular,
    Fifo,
    Socket,
    Folder,
    SymlinkToNull,
    SymlinkToFull,
    SymlinkToRegular,
};
// Makes one at `path` (a symbolic link to a regular file points at a new
// file `path` + ".target" holding `content`); false when it cannot.
bool MakeNode(NodeKind kind, const std::string& path, const Bytes& content);
// True when `path` (not followed) is still of that kind.
bool IsNodeOfKind(NodeKind kind, const std::string& path);

// Records every call as a line, e.g. "ShowStatus Идет чтение архива",
// "StartProgress 64", "Step", "HideProgress", "SetStatusText ...",
// "HideStatus". onStep runs at each step.
class RecordingView : public ArchiveProgressView {
  public:
    void ShowStatus(const std::string& text) override;
    void SetStatusText(const std::string& text) override;
    void HideStatus() override;
    void StartProgress(int maximum) override;
    void StepProgress() override;
    void HideProgress() override;

    std::vector<std::string> events;
    std::string statusText;
    bool statusVisible = false;
    bool progressVisible = false;
    int position = 0;
    std::function<void()> onStep;
};

}  // namespace archive_test
