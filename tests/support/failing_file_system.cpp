/*
 * Passes file operations on to the real ArchiveFileSystem unless a test has switched on a failure,
 * in which case the operation sets errno and returns -1 as the system call would. An error value
 * of 0 means that the switch is off. Open remembers the path of each descriptor it hands out and
 * Close forgets it, so operations that receive only a descriptor can be logged and filtered by
 * path. Calls are logged before their outcome is decided, so refused ones appear in the log too;
 * Flock alone has a hook in place of a log entry.
 */
#include "support/failing_file_system.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

// Each call starts a new budget, since the count goes back to zero. With `bytes` 0 the first
// matching write already fails.
void FailingFileSystem::FailWritesAfter(std::size_t bytes, int error, PathFilter which) {
    failWrites_ = true;
    writeLimit_ = bytes;
    written_ = 0;
    writeError_ = error;
    writeFilter_ = std::move(which);
}

void FailingFileSystem::FailFsync(int error, PathFilter which) {
    fsyncError_ = error;
    fsyncFilter_ = std::move(which);
}

void FailingFileSystem::FailFtruncate(int error) { ftruncateError_ = error; }
void FailingFileSystem::FailReads(int error) { readError_ = error; }
void FailingFileSystem::FailRename(int error) { renameError_ = error; }
void FailingFileSystem::FailClose(int error, PathFilter which) {
    closeError_ = error;
    closeFilter_ = std::move(which);
}
void FailingFileSystem::DenyNewFiles(int error) { newFileError_ = error; }

int FailingFileSystem::CountCalls(const std::string& prefix) const {
    // rfind with position 0 can match only at the start, so this is a prefix test that does not
    // search the rest of the string.
    return static_cast<int>(std::count_if(
        calls.begin(), calls.end(), [&](const std::string& c) { return c.rfind(prefix, 0) == 0; }));
}

std::string FailingFileSystem::PathOf(int fd) const {
    for (const OpenFile& f : open_) {
        if (f.fd == fd) return f.path;
    }
    // The descriptor was not opened through this object, or is already closed.
    return "?";
}

void FailingFileSystem::Log(std::string call) {
    // The entry is added first, so a callback that looks at `calls` finds the current call as the
    // last one.
    calls.push_back(call);
    if (onCall) onCall(call);
}

int FailingFileSystem::Open(const std::string& path, int flags, mode_t mode) {
    Log("open " + path);
    struct stat info {};
    // This must be known before the real open, which may create the file.
    const bool exists = ::stat(path.c_str(), &info) == 0;
    const bool writing = (flags & O_ACCMODE) != O_RDONLY;
    if ((flags & O_CREAT) != 0 && !exists && newFileError_ != 0) {
        errno = newFileError_;
        return -1;
    }
    // The mode bits are checked by hand because root passes the kernel's own permission checks.
    if (permissions_) {
        if (exists && writing && (info.st_mode & S_IWUSR) == 0) {
            errno = EACCES;
            return -1;
        }
        struct stat folder {};
        // A bare name such as "a.dat" has an empty parent, so the current directory is checked
        // instead.
        const std::string parent = std::filesystem::path(path).parent_path().string();
        if ((flags & O_CREAT) != 0 && !exists &&
            ::stat(parent.empty() ? "." : parent.c_str(), &folder) == 0 &&
            (folder.st_mode & S_IWUSR) == 0) {
            errno = EACCES;
            return -1;
        }
    }
    const int fd = ArchiveFileSystem::Open(path, flags, mode);
    if (fd >= 0) open_.push_back({fd, path});
    return fd;
}

ssize_t FailingFileSystem::Pread(int fd, void* buffer, std::size_t count, off_t offset) {
    Log("pread " + PathOf(fd));
    if (readError_ != 0) {
        errno = readError_;
        return -1;
    }
    return ArchiveFileSystem::Pread(fd, buffer, count, offset);
}

ssize_t FailingFileSystem::Pwrite(int fd, const void* buffer, std::size_t count, off_t offset) {
    const std::string path = PathOf(fd);
    Log("pwrite " + path);
    if (failWrites_ && writeFilter_(path)) {
        if (written_ >= writeLimit_) {
            errno = writeError_;
            return -1;
        }
        // With a limit of 10, a first write of 8 passes whole, a second of 8 is cut to 2, and a
        // third fails. All matching files share the one budget.
        count = std::min(count, writeLimit_ - written_);
        const ssize_t n = ArchiveFileSystem::Pwrite(fd, buffer, count, offset);
        // Only bytes really written count, so a failed or short write does not use up the budget.
        if (n > 0) written_ += static_cast<std::size_t>(n);
        return n;
    }
    return ArchiveFileSystem::Pwrite(fd, buffer, count, offset);
}

int FailingFileSystem::Fsync(int fd) {
    const std::string path = PathOf(fd);
    Log("fsync " + path);
    if (fsyncError_ != 0 && fsyncFilter_(path)) {
        errno = fsyncError_;
        return -1;
    }
    return ArchiveFileSystem::Fsync(fd);
}

int FailingFileSystem::Ftruncate(int fd, off_t length) {
    Log("ftruncate " + PathOf(fd));
    if (ftruncateError_ != 0) {
        errno = ftruncateError_;
        return -1;
    }
    return ArchiveFileSystem::Ftruncate(fd, length);
}

int FailingFileSystem::Close(int fd) {
    const std::string path = PathOf(fd);
    Log("close " + path);
    // The system reuses descriptor numbers, and PathOf takes the first match, so an entry left
    // here would give a later file the wrong path. The path was read above for the same reason.
    std::erase_if(open_, [fd](const OpenFile& f) { return f.fd == fd; });
    const int result = ArchiveFileSystem::Close(fd);
    // Like an NFS close, the descriptor is gone even when the close failed.
    if (closeError_ != 0 && closeFilter_(path)) {
        errno = closeError_;
        return -1;
    }
    return result;
}

int FailingFileSystem::Rename(const std::string& from, const std::string& to) {
    Log("rename " + from + " " + to);
    if (renameError_ != 0) {
        errno = renameError_;
        return -1;
    }
    return ArchiveFileSystem::Rename(from, to);
}

int FailingFileSystem::Unlink(const std::string& path) {
    Log("unlink " + path);
    return ArchiveFileSystem::Unlink(path);
}

int FailingFileSystem::Flock(int fd, int operation) {
    if (beforeLock) beforeLock();
    if (lockError_ != 0) {
        errno = lockError_;
        return -1;
    }
    return ArchiveFileSystem::Flock(fd, operation);
}
