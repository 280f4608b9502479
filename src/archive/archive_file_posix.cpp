// The archive's file operations as the plain POSIX calls.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>

#include "archive/archive_file.h"

// Adds O_CLOEXEC to whatever the caller passes, so that a program started by this one does not
// inherit the descriptor and, with it, a lock held on it. The mode counts only when flags contain
// O_CREAT.
int ArchiveFileSystem::Open(const std::string& path, int flags, mode_t mode) {
    return ::open(path.c_str(), flags | O_CLOEXEC, mode);
}
// Reads at the given offset without moving the descriptor's own position. Fewer bytes than asked
// for may come back, which ReadFully makes up for by going on.
ssize_t ArchiveFileSystem::Pread(int fd, void* buffer, std::size_t count, off_t offset) {
    return ::pread(fd, buffer, count, offset);
}
ssize_t ArchiveFileSystem::Pwrite(int fd, const void* buffer, std::size_t count, off_t offset) {
    return ::pwrite(fd, buffer, count, offset);
}
int ArchiveFileSystem::Fsync(int fd) { return ::fsync(fd); }
int ArchiveFileSystem::Ftruncate(int fd, off_t length) { return ::ftruncate(fd, length); }
int ArchiveFileSystem::Fstat(int fd, struct stat* info) { return ::fstat(fd, info); }
int ArchiveFileSystem::Fchmod(int fd, mode_t mode) { return ::fchmod(fd, mode); }
int ArchiveFileSystem::Fchown(int fd, uid_t owner, gid_t group) {
    return ::fchown(fd, owner, group);
}
int ArchiveFileSystem::Close(int fd) { return ::close(fd); }
int ArchiveFileSystem::Rename(const std::string& from, const std::string& to) {
    return ::rename(from.c_str(), to.c_str());
}
int ArchiveFileSystem::Unlink(const std::string& path) { return ::unlink(path.c_str()); }
std::string ArchiveFileSystem::RealPath(const std::string& path) {
    // Given a null buffer, realpath allocates the result itself, so it is copied into a string and
    // then freed here.
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) return {};
    std::string result(resolved);
    std::free(resolved);
    return result;
}

int ArchiveFileSystem::Stat(const std::string& path, struct stat* info) {
    return ::stat(path.c_str(), info);
}
int ArchiveFileSystem::Lstat(const std::string& path, struct stat* info) {
    return ::lstat(path.c_str(), info);
}
int ArchiveFileSystem::Fcntl(int fd, int command, int argument) {
    return ::fcntl(fd, command, argument);
}
int ArchiveFileSystem::Flock(int fd, int operation) { return ::flock(fd, operation); }
int ArchiveFileSystem::ListFolder(const std::string& folder, std::vector<std::string>* names) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return -1;
    // Cleared only once the folder is open, so a failed open leaves the caller's list as it was;
    // an error while reading leaves the names found so far.
    names->clear();
    // readdir returns null both at the end and on an error, and only errno tells them apart, so it
    // must be zero beforehand.
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names->push_back(name);
    }
    // Saved first because closedir may change errno, which the caller reads after -1.
    const int error = errno;
    ::closedir(dir);
    errno = error;
    return error == 0 ? 0 : -1;
}

std::string ArchiveFileSystem::LocalTimeStamp() {
    const std::time_t now = std::time(nullptr);
    struct tm local {};
    char text[32] = {};
    // The fallback has the same 15-character shape as a real stamp such as "20240305-140709", so
    // names built from it keep their form.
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
