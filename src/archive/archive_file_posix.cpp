// The archive's file steps as POSIX calls.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>

#include "archive/archive_file.h"

namespace fs = std::filesystem;

namespace {

// Open returns the descriptor number itself as the handle, so narrowing it back to int loses
// nothing.
int FdOf(FileHandle file) { return static_cast<int>(file); }

// A symbolic link described through lstat is neither a regular file nor a folder, so it comes out
// as Other.
FileInfo InfoOf(const struct stat& s) {
    FileInfo info;
    info.kind = S_ISREG(s.st_mode)   ? FileKind::Regular
                : S_ISDIR(s.st_mode) ? FileKind::Folder
                                     : FileKind::Other;
    info.size = static_cast<std::uint64_t>(s.st_size);
    info.links = static_cast<std::uint64_t>(s.st_nlink);
    // The inode number fits the low half of the file id, so the high half stays 0. Device and
    // inode together tell whether two names lead to the same file.
    info.identity = {static_cast<std::uint64_t>(s.st_dev), 0, static_cast<std::uint64_t>(s.st_ino)};
    info.changed = static_cast<std::int64_t>(s.st_mtime);
    info.owner = s.st_uid;
    info.group = s.st_gid;
    // Drops the file type bits but keeps set-uid, set-gid and sticky: 0100644 becomes 0644, a
    // value fchmod can take back.
    info.permissions = s.st_mode & 07777;
    return info;
}

int NotRegularError(const struct stat& s) { return S_ISDIR(s.st_mode) ? EISDIR : EINVAL; }

int OpenFlags(FileAccess access, FileCreation creation) {
    int flags = access == FileAccess::Read    ? O_RDONLY
                : access == FileAccess::Write ? O_WRONLY
                                              : O_RDWR;
    switch (creation) {
        case FileCreation::Existing:
            break;
        case FileCreation::New:
        case FileCreation::NewPrivate:
            // With O_EXCL the open fails with EEXIST when the name is taken, even by a dangling
            // link, so a New file is one this call made.
            flags |= O_CREAT | O_EXCL;
            break;
        case FileCreation::NewOrExisting:
            flags |= O_CREAT;
            break;
    }
    // A child program that inherited the descriptor would also keep a lock taken by TryLock alive
    // after Close.
    return flags | O_CLOEXEC;
}

}  // namespace

// The kind is checked twice, by name and then on the descriptor, because the name may lead to
// another file by the time it is opened. Failure gives kNoFile with the reason in errno.
FileHandle ArchiveFileSystem::Open(const fs::path& path, FileAccess access, FileCreation creation) {
    // Looked at before opening, since opening a device may already act on
    // it (a serial line raises its control lines).
    struct stat named {};
    // A failing stat is no error yet: the file may be about to be created, and otherwise open
    // reports the reason.
    if (::stat(path.c_str(), &named) == 0 && !S_ISREG(named.st_mode)) {
        errno = NotRegularError(named);
        return kNoFile;
    }
    // Matters when the file is created; the umask then narrows it, so 0666 under umask 022 gives
    // 0644.
    const mode_t mode = creation == FileCreation::NewPrivate ? S_IRUSR | S_IWUSR : 0666;
    // Without O_NONBLOCK, opening a FIFO put there meanwhile would wait for
    // its other end.
    const int fd = ::open(path.c_str(), OpenFlags(access, creation) | O_NONBLOCK, mode);
    if (fd < 0) return kNoFile;
    struct stat opened {};
    int error = 0;
    if (::fstat(fd, &opened) != 0) {
        error = errno;
    } else if (!S_ISREG(opened.st_mode)) {
        error = NotRegularError(opened);
    } else {
        // Once the file is known to be regular, the flag is taken off again and the other status
        // flags are kept.
        const int status = ::fcntl(fd, F_GETFL);
        if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) error = errno;
    }
    if (error != 0) {
        ::close(fd);
        // Set after the close, which may overwrite errno.
        errno = error;
        return kNoFile;
    }
    return fd;
}

// Leaves the file position alone. The count may be short of the buffer, is 0 at the end of the
// file and -1 on failure.
std::int64_t ArchiveFileSystem::ReadAt(FileHandle file, std::span<std::uint8_t> buffer,
                                       std::uint64_t offset) {
    return ::pread(FdOf(file), buffer.data(), buffer.size(), static_cast<off_t>(offset));
}

std::int64_t ArchiveFileSystem::WriteAt(FileHandle file, std::span<const std::uint8_t> bytes,
                                        std::uint64_t offset) {
    return ::pwrite(FdOf(file), bytes.data(), bytes.size(), static_cast<off_t>(offset));
}

bool ArchiveFileSystem::Flush(FileHandle file) { return ::fsync(FdOf(file)) == 0; }

// A size beyond the present end lengthens the file with zero bytes.
bool ArchiveFileSystem::Truncate(FileHandle file, std::uint64_t size) {
    return ::ftruncate(FdOf(file), static_cast<off_t>(size)) == 0;
}

bool ArchiveFileSystem::Close(FileHandle file) { return ::close(FdOf(file)) == 0; }

bool ArchiveFileSystem::Describe(FileHandle file, FileInfo* info) {
    struct stat s {};
    if (::fstat(FdOf(file), &s) != 0) return false;
    *info = InfoOf(s);
    return true;
}

bool ArchiveFileSystem::DescribePath(const fs::path& path, FollowLinks follow, FileInfo* info) {
    struct stat s {};
    const int result =
        follow == FollowLinks::Yes ? ::stat(path.c_str(), &s) : ::lstat(path.c_str(), &s);
    if (result != 0) return false;
    *info = InfoOf(s);
    return true;
}

// The lock is advisory and belongs to this opening of the file: plain reads and writes go on,
// while a second Open of the same file, even in this process, is refused with EWOULDBLOCK.
bool ArchiveFileSystem::TryLock(FileHandle file) {
    return ::flock(FdOf(file), LOCK_EX | LOCK_NB) == 0;
}

// Changing the owner can clear the set-uid and set-gid bits, so permissions have to be taken after
// this.
bool ArchiveFileSystem::TakeOwner(FileHandle file, const FileInfo& original) {
    return ::fchown(FdOf(file), original.owner, original.group) == 0;
}

bool ArchiveFileSystem::TakePermissions(FileHandle file, const FileInfo& original) {
    return ::fchmod(FdOf(file), original.permissions) == 0;
}

// A copy made by root was given the archive's owner straight away.
bool ArchiveFileSystem::MayRemoveCopy(const FileInfo& copy, const FileInfo& archive) {
    return copy.owner == ::geteuid() || copy.owner == archive.owner;
}

// Replaces the target in one step, and fails with EXDEV across file systems. The new name is sure
// to survive a crash once FlushFolder has run on the folder.
bool ArchiveFileSystem::MoveOver(const fs::path& from, const fs::path& to) {
    return ::rename(from.c_str(), to.c_str()) == 0;
}

bool ArchiveFileSystem::Remove(const fs::path& path) { return ::unlink(path.c_str()) == 0; }

bool ArchiveFileSystem::FlushFolder(const fs::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool synced = ::fsync(fd) == 0;
    // Kept because the close may overwrite it; a failed sync is reported ahead of a failed close.
    const int error = errno;
    const bool closed = ::close(fd) == 0;
    if (!synced) errno = error;
    return synced && closed;
}

fs::path ArchiveFileSystem::ResolvedPath(const fs::path& path) {
    // Given a null buffer, realpath allocates the result, which must go back through free.
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) return {};
    fs::path result(resolved);
    std::free(resolved);
    return result;
}

bool ArchiveFileSystem::ListFolder(const fs::path& folder, std::vector<fs::path>* names) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return false;
    names->clear();
    // readdir returns null both at the end and on an error, and a nonzero errno is what tells them
    // apart. After an error, names holds the entries read so far.
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names->push_back(name);
    }
    const int error = errno;
    ::closedir(dir);
    errno = error;
    return error == 0;
}

// Gives 15 characters such as 20240305-140709; the fallback has the same shape.
std::string ArchiveFileSystem::LocalTimeStamp() {
    const std::time_t now = std::time(nullptr);
    struct tm local {};
    char text[32] = {};
    if (::localtime_r(&now, &local) == nullptr ||
        std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local) == 0) {
        return "00000000-000000";
    }
    return text;
}

ArchiveFileSystem& SystemFileSystem() {
    static ArchiveFileSystem files;
    return files;
}
