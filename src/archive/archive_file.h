#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

// The archive's files: what the commands do with them (open the archive
// locked, read it whole, replace it durably, keep a copy of it, tell whether
// a name still leads to the open file, list its copies), written once over
// the steps below. Each step is one call of the running system
// (archive_file_posix.cpp, archive_file_windows.cpp) and fails as that call
// does, with errno set, so that tests can make any step fail.

// An open file as the system hands it out: a descriptor, or a handle.
using FileHandle = std::intptr_t;
inline constexpr FileHandle kNoFile = -1;

// Which file a name or a handle leads to: its volume and its number there
// (device and inode; volume serial and file id).
struct FileIdentity {
    std::uint64_t volume = 0;
    std::uint64_t indexHigh = 0;
    std::uint64_t indexLow = 0;
    bool operator==(const FileIdentity&) const = default;
};

enum class FileKind { Regular, Folder, Other };

struct FileInfo {
    FileKind kind = FileKind::Other;
    std::uint64_t size = 0;
    std::uint64_t links = 1;
    FileIdentity identity;
    // The time of the last change, in seconds since 1970.
    std::int64_t changed = 0;
    // The owner and the permission bits, for a copy to take; all zero where
    // the system keeps none.
    std::uint32_t owner = 0;
    std::uint32_t group = 0;
    std::uint32_t permissions = 0;
};

enum class FileAccess { Read, Write, ReadWrite };

enum class FileCreation {
    Existing,       // the file must exist
    New,            // the file must not exist; made readable by all who may
    NewOrExisting,  // opened when it exists, made as New when not
    NewPrivate,     // as New, readable by the user only: a copy in the making
};

enum class FollowLinks { Yes, No };

class ArchiveFileSystem {
  public:
    virtual ~ArchiveFileSystem() = default;

    // Opens a regular file only: a folder fails with EISDIR, anything else
    // (a FIFO, a device, a socket) with EINVAL, at once, without waiting for
    // a writer or acting on a device. kNoFile on failure.
    virtual FileHandle Open(const std::filesystem::path& path, FileAccess access,
                            FileCreation creation);
    // Bytes read or written at `offset`, fewer than asked at most; -1 on failure.
    virtual std::int64_t ReadAt(FileHandle file, std::span<std::uint8_t> buffer,
                                std::uint64_t offset);
    virtual std::int64_t WriteAt(FileHandle file, std::span<const std::uint8_t> bytes,
                                 std::uint64_t offset);
    // Puts what was written on the disk.
    virtual bool Flush(FileHandle file);
    virtual bool Truncate(FileHandle file, std::uint64_t size);
    virtual bool Close(FileHandle file);
    virtual bool Describe(FileHandle file, FileInfo* info);
    virtual bool DescribePath(const std::filesystem::path& path, FollowLinks follow,
                              FileInfo* info);
    // The exclusive lock that every archive command takes, without waiting:
    // EWOULDBLOCK when another holds it; ENOLCK, EOPNOTSUPP or ENOSYS where
    // the file system keeps no locks. It goes with the handle.
    virtual bool TryLock(FileHandle file);
    // Gives the copy `file` the owner, and the permissions, of `original`.
    virtual bool TakeOwner(FileHandle file, const FileInfo& original);
    virtual bool TakePermissions(FileHandle file, const FileInfo& original);
    // Whether a copy left beside the archive was made by a command of this
    // user or the archive's owner, and so may be removed.
    virtual bool MayRemoveCopy(const FileInfo& copy, const FileInfo& archive);
    // Renames `from` over `to`, replacing it, in one step.
    virtual bool MoveOver(const std::filesystem::path& from, const std::filesystem::path& to);
    virtual bool Remove(const std::filesystem::path& path);
    // Puts the folder's names (a new file, a rename) on the disk.
    virtual bool FlushFolder(const std::filesystem::path& folder);
    // The name with every link resolved; empty on failure.
    virtual std::filesystem::path ResolvedPath(const std::filesystem::path& path);
    // The names in a folder, without "." and "..".
    virtual bool ListFolder(const std::filesystem::path& folder,
                            std::vector<std::filesystem::path>* names);
    // The local date and time now as "YYYYMMDD-HHMMSS", for naming copies.
    virtual std::string LocalTimeStamp();
};

// The system's own files.
ArchiveFileSystem& SystemFileSystem();

// The folder a file name is in: "." for a name without one.
std::filesystem::path FolderOf(const std::filesystem::path& name);

// An open file that the file system closes when it goes, unless it was
// closed (and the result checked) before.
class ArchiveFd {
  public:
    ArchiveFd(ArchiveFileSystem& files, FileHandle file) : files_(files), file_(file) {}
    ~ArchiveFd();
    ArchiveFd(const ArchiveFd&) = delete;
    ArchiveFd& operator=(const ArchiveFd&) = delete;

    FileHandle Get() const { return file_; }
    bool IsOpen() const { return file_ != kNoFile; }
    // Closes now; false when the close failed.
    bool Close();
    // Closes the file held, if any, and takes `file` instead.
    void Reset(FileHandle file);

  private:
    ArchiveFileSystem& files_;
    FileHandle file_;
};

// Reads buffer.size() bytes from offset, going on after short reads; the
// number read (fewer only at the end of the file), or -1 on an error.
std::int64_t ReadFully(ArchiveFileSystem& files, FileHandle file, std::span<std::uint8_t> buffer,
                       std::uint64_t offset);
// Writes all bytes from offset, going on after short writes; false on an error.
bool WriteFully(ArchiveFileSystem& files, FileHandle file, std::span<const std::uint8_t> bytes,
                std::uint64_t offset);

enum class ArchiveLock { None, Exclusive };

enum class OpenResult {
    Opened,  // fd holds the file
    Failed,  // it cannot be opened, or it is no regular file; errno tells why
    Busy,    // another command holds it: in this program, another instance or orbi3-cli
};

// Opens the archive file `name` for one command. Only a regular file, or a
// link to one, is opened. With ArchiveLock::Exclusive the file is the
// command's until fd is closed: the lock that every archive command takes,
// checked to be on the file the name still leads to, so that it holds
// across a replacement by rename. Holding it, the copies that a command
// killed during its write-back left beside the file are removed. A file
// system without locks still opens the file, unlocked (and nothing is
// removed).
OpenResult OpenArchiveFile(ArchiveFileSystem& files, const std::filesystem::path& name,
                           FileAccess access, FileCreation creation, ArchiveLock lock,
                           ArchiveFd& fd);

// Whether `name` still leads to the file that `file` has open.
bool IsSameFile(ArchiveFileSystem& files, FileHandle file, const std::filesystem::path& name);

enum class TailPolicy { Keep, Drop };

// Replaces the first content.size() bytes of the file that `fd` has open
// under `name` with `content`, durably: a temporary file in the same folder
// takes the content (and, with TailPolicy::Keep, the original bytes after
// it), is flushed to disk and renamed over the original, and the folder is
// flushed. Where that cannot be done (no new file allowed in the folder,
// several hard links, an owner that cannot be given to the copy) the content
// is written in place from byte 0 and flushed; with TailPolicy::Drop the
// file is then cut after it. Closes fd in every case. False when anything
// failed; the failure is not retried.
bool ReplaceFileContent(ArchiveFileSystem& files, ArchiveFd& fd, const std::filesystem::path& name,
                        std::span<const std::uint8_t> content, TailPolicy tail);

// How many backup copies of one archive file are kept beside it.
inline constexpr int kBackupsKept = 10;

// Keeps the whole file that `file` has open under `name` as a backup beside
// the name, "NAME.YYYYMMDD-HHMMSS.bak" ("...-2.bak" and so on when that
// name is taken, so that no earlier backup is ever overwritten), flushed to
// disk with its folder before it returns. Then removes the older backups of
// the file beyond the kBackupsKept newest, but never `spare` (the copy that
// a restore puts back); the names of those removed are added to `removed`,
// when given, so that the command can say which went. The caller holds the
// file's lock and changes it only after this succeeded. Returns the
// backup's name, or an empty path when it could not be made completely
// (nothing is then left of it; errno tells why).
std::filesystem::path KeepBackupCopy(ArchiveFileSystem& files, FileHandle file,
                                     const std::filesystem::path& name,
                                     const std::filesystem::path& spare = {},
                                     std::vector<std::filesystem::path>* removed = nullptr);

// The backup copies of the archive file `name` beside it, newest first.
std::vector<std::filesystem::path> ListBackupCopies(ArchiveFileSystem& files,
                                                    const std::filesystem::path& name);

// The archive file that the copy `copy` was kept from: its name without
// ".YYYYMMDD-HHMMSS.bak" or ".YYYYMMDD-HHMMSS-N.bak"; empty when `copy` is
// no such name.
std::filesystem::path ArchiveFileOfCopy(const std::filesystem::path& copy);
