#pragma once

// A double of the archive's file-system seam for the archive tests.

#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "archive/archive_file.h"

// The system's file system with failures switched on by the test, in the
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
