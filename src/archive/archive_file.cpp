#include "archive/archive_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

int ArchiveFileSystem::Open(const std::string& path, int flags, mode_t mode) {
    return ::open(path.c_str(), flags | O_CLOEXEC, mode);
}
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
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) return {};
    std::string result(resolved);
    std::free(resolved);
    return result;
}

ArchiveFileSystem& PosixFileSystem() {
    static ArchiveFileSystem files;
    return files;
}

ArchiveFd::~ArchiveFd() {
    if (fd_ >= 0) files_.Close(fd_);
}

bool ArchiveFd::Close() {
    const int fd = fd_;
    fd_ = -1;
    return fd < 0 || files_.Close(fd) == 0;
}

ssize_t ReadFully(ArchiveFileSystem& files, int fd, std::uint8_t* buffer, std::size_t count,
                  off_t offset) {
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n =
            files.Pread(fd, buffer + done, count - done, offset + static_cast<off_t>(done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return static_cast<ssize_t>(done);
}

bool WriteFully(ArchiveFileSystem& files, int fd, std::span<const std::uint8_t> bytes,
                off_t offset) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = files.Pwrite(fd, bytes.data() + done, bytes.size() - done,
                                       offset + static_cast<off_t>(done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool ReplaceFileContent(ArchiveFileSystem&, ArchiveFd& fd, const std::string&,
                        std::span<const std::uint8_t>, TailPolicy) {
    fd.Close();
    return false;
}
