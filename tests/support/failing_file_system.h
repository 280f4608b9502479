#pragma once

// A double of the archive's file-system seam for the archive tests.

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
    // Paths as UTF-8 text.
    using PathFilter = std::function<bool(const std::string&)>;
    static bool AnyPath(const std::string&) { return true; }

    // Writes to matching files fail with `error` once `bytes` bytes have
    // gone to them; a write crossing the limit is cut short first.
    void FailWritesAfter(std::size_t bytes, int error = ENOSPC, PathFilter which = AnyPath);
    // Flushes of matching files, and of matching folders, fail with `error`.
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

    // "open <path>", "pread <path>", "pwrite <path>", "fsync <path>" (a file
    // or a folder), "ftruncate <path>", "close <path>", "rename <from> <to>",
    // "unlink <path>", after the system calls that the steps stand for.
    std::vector<std::string> calls;
    int CountCalls(const std::string& prefix) const;
    // Runs as each call above is logged, before it is made.
    std::function<void(const std::string& call)> onCall;
    // Runs before each lock is taken; the lock itself is not logged.
    std::function<void()> beforeLock;

    FileHandle Open(const std::filesystem::path& path, FileAccess access,
                    FileCreation creation) override;
    std::int64_t ReadAt(FileHandle file, std::span<std::uint8_t> buffer,
                        std::uint64_t offset) override;
    std::int64_t WriteAt(FileHandle file, std::span<const std::uint8_t> bytes,
                         std::uint64_t offset) override;
    bool Flush(FileHandle file) override;
    bool FlushFolder(const std::filesystem::path& folder) override;
    bool Truncate(FileHandle file, std::uint64_t size) override;
    bool Close(FileHandle file) override;
    bool MoveOver(const std::filesystem::path& from, const std::filesystem::path& to) override;
    bool Remove(const std::filesystem::path& path) override;
    bool TryLock(FileHandle file) override;

  private:
    std::string PathOf(FileHandle file) const;
    void Log(std::string call);

    struct OpenFile {
        FileHandle file;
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
