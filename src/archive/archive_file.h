#pragma once

#include <sys/stat.h>
#include <sys/types.h>
#ifdef _WIN32
#include "archive/archive_file_windows.h"
#endif

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// The file operations the archive commands use, as thin POSIX calls with
// their usual results (-1 and errno on failure), so that tests can make any
// of them fail. archive_file_posix.cpp makes the calls themselves,
// archive_file_windows.cpp their Windows counterparts.
class ArchiveFileSystem {
  public:
    virtual ~ArchiveFileSystem() = default;

    virtual int Open(const std::string& path, int flags, mode_t mode);
    virtual ssize_t Pread(int fd, void* buffer, std::size_t count, off_t offset);
    virtual ssize_t Pwrite(int fd, const void* buffer, std::size_t count, off_t offset);
    virtual int Fsync(int fd);
    virtual int Ftruncate(int fd, off_t length);
    virtual int Fstat(int fd, struct stat* info);
    virtual int Fchmod(int fd, mode_t mode);
    virtual int Fchown(int fd, uid_t owner, gid_t group);
    virtual int Close(int fd);
    virtual int Rename(const std::string& from, const std::string& to);
    virtual int Unlink(const std::string& path);
    // The name with every symbolic link resolved; empty on failure.
    virtual std::string RealPath(const std::string& path);
    virtual int Stat(const std::string& path, struct stat* info);
    virtual int Lstat(const std::string& path, struct stat* info);
    // fcntl with an integer argument (F_GETFL, F_SETFL).
    virtual int Fcntl(int fd, int command, int argument);
    virtual int Flock(int fd, int operation);
    // The names in a folder, without "." and "..".
    virtual int ListFolder(const std::string& folder, std::vector<std::string>* names);
    // The local date and time now as "YYYYMMDD-HHMMSS", for naming copies.
    virtual std::string LocalTimeStamp();
};

// The system's own file calls: POSIX on Linux; the C runtime and Win32
// on Windows (archive_file_windows.cpp).
ArchiveFileSystem& SystemFileSystem();

// An open descriptor that the file system closes when it goes, unless it
// was closed (and the result checked) before.
class ArchiveFd {
  public:
    ArchiveFd(ArchiveFileSystem& files, int fd) : files_(files), fd_(fd) {}
    ~ArchiveFd();
    ArchiveFd(const ArchiveFd&) = delete;
    ArchiveFd& operator=(const ArchiveFd&) = delete;

    int Get() const { return fd_; }
    bool IsOpen() const { return fd_ >= 0; }
    // Closes now; false when the close failed.
    bool Close();
    // Closes the descriptor held, if any, and takes `fd` instead.
    void Reset(int fd);

  private:
    ArchiveFileSystem& files_;
    int fd_;
};

// Reads count bytes from offset, going on after short reads; the number
// read (fewer only at the end of the file), or -1 on an error.
ssize_t ReadFully(ArchiveFileSystem& files, int fd, std::uint8_t* buffer, std::size_t count,
                  off_t offset);
// Writes all bytes from offset, going on after short writes; false on an error.
bool WriteFully(ArchiveFileSystem& files, int fd, std::span<const std::uint8_t> bytes,
                off_t offset);

enum class ArchiveLock { None, Exclusive };

enum class OpenResult {
    Opened,  // fd holds the file
    Failed,  // it cannot be opened, or it is no regular file; errno tells why
    Busy,    // another command holds it: in this program, another instance or orbi3-cli
};

// Opens the archive file `name` with `flags` (O_CREAT takes `mode`) for one
// command. Only a regular file, or a symbolic link to one, is opened; a FIFO,
// device, socket or folder fails at once, without waiting for a writer or
// touching the device. With ArchiveLock::Exclusive the file is the command's
// until fd is closed: an advisory lock that every archive command takes,
// checked to be on the file the name still leads to, so that it holds across
// a replacement by rename. Holding it, the copies that a command killed
// during its write-back left beside the file are removed. A file system
// without locks still opens the file, unlocked (and nothing is removed).
OpenResult OpenArchiveFile(ArchiveFileSystem& files, const std::string& name, int flags,
                           mode_t mode, ArchiveLock lock, ArchiveFd& fd);

enum class TailPolicy { Keep, Drop };

// Replaces the first content.size() bytes of the file that `fd` has open
// under `name` with `content`, durably: a temporary file in the same folder
// takes the content (and, with TailPolicy::Keep, the original bytes after
// it), is flushed to disk and renamed over the original, and the folder is
// flushed. Where that cannot be done (no new file allowed in the folder, not
// a regular file, several hard links, an owner that cannot be given to the
// copy) the content is written in place from byte 0 and flushed; with
// TailPolicy::Drop the file is then cut after it. Closes fd in every case.
// False when anything failed; the failure is not retried.
bool ReplaceFileContent(ArchiveFileSystem& files, ArchiveFd& fd, const std::string& name,
                        std::span<const std::uint8_t> content, TailPolicy tail);

// How many backup copies of one archive file are kept beside it.
inline constexpr int kBackupsKept = 10;

// Keeps the whole file that `fd` has open under `name` as a backup beside
// the name, "NAME.YYYYMMDD-HHMMSS.bak" ("...-2.bak" and so on when that
// name is taken, so that no earlier backup is ever overwritten), flushed to
// disk with its folder before it returns. Then removes the older backups of
// the file beyond the kBackupsKept newest. The caller holds the file's lock
// and changes it only after this succeeded. Returns the backup's name, or
// an empty string when it could not be made completely (nothing is then
// left of it; errno tells why).
std::string KeepBackupCopy(ArchiveFileSystem& files, int fd, const std::string& name);
