// The archive's file operations on Win32, behaving as their POSIX
// namesakes do where the archive relies on it: files are opened with every
// sharing mode, so that a copy can be renamed over a file still open (as on
// POSIX); a rename replaces the target and is on disk when it returns; the
// lock is an exclusive byte-range lock far past any data, so that it
// excludes other lockers without stopping plain reads and writes.
#include <windows.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "archive/archive_file.h"
#include "platform/wide_text.h"

namespace {

// Sets errno from the last Win32 error; returns -1 for the caller to pass on.
int Fail() {
    switch (::GetLastError()) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
            errno = ENOENT;
            break;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
            errno = EACCES;
            break;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            errno = EEXIST;
            break;
        case ERROR_LOCK_VIOLATION:
        case ERROR_IO_PENDING:
            errno = EWOULDBLOCK;
            break;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            errno = ENOSPC;
            break;
        case ERROR_DIRECTORY:
            errno = ENOTDIR;
            break;
        case ERROR_NOT_SUPPORTED:
        case ERROR_INVALID_FUNCTION:
            errno = ENOSYS;
            break;
        default:
            errno = EIO;
            break;
    }
    return -1;
}

HANDLE HandleOf(int fd) { return reinterpret_cast<HANDLE>(::_get_osfhandle(fd)); }

// The link count and an identity of the file, which the C runtime's stat
// leaves out (st_ino there has only 16 bits, so the identity is folded in).
void FillIdentity(HANDLE handle, struct stat* info) {
    BY_HANDLE_FILE_INFORMATION file{};
    if (!::GetFileInformationByHandle(handle, &file)) return;
    info->st_nlink = static_cast<decltype(info->st_nlink)>(file.nNumberOfLinks);
    info->st_dev = static_cast<decltype(info->st_dev)>(file.dwVolumeSerialNumber);
    const unsigned long long index =
        (static_cast<unsigned long long>(file.nFileIndexHigh) << 32) | file.nFileIndexLow;
    info->st_ino =
        static_cast<decltype(info->st_ino)>(index ^ (index >> 16) ^ (index >> 32) ^ (index >> 48));
}

// A handle on the file or folder itself, for its identity only.
HANDLE OpenForIdentity(const std::string& path) {
    return ::CreateFileW(WideFromUtf8(path).c_str(), 0,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

bool IsFolder(HANDLE handle) {
    BY_HANDLE_FILE_INFORMATION file{};
    return ::GetFileInformationByHandle(handle, &file) &&
           (file.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Far past any archive; locking it keeps the data itself free to read.
constexpr DWORD kLockOffsetHigh = 0x7FFFFFFF;

}  // namespace

int ArchiveFileSystem::Open(const std::string& path, int flags, mode_t mode) {
    DWORD access = GENERIC_READ;
    if ((flags & 3) == O_WRONLY) access = GENERIC_WRITE;
    if ((flags & 3) == O_RDWR) access = GENERIC_READ | GENERIC_WRITE;
    DWORD disposition = OPEN_EXISTING;
    if ((flags & O_CREAT) && (flags & O_EXCL)) {
        disposition = CREATE_NEW;
    } else if ((flags & O_CREAT) && (flags & O_TRUNC)) {
        disposition = CREATE_ALWAYS;
    } else if (flags & O_CREAT) {
        disposition = OPEN_ALWAYS;
    } else if (flags & O_TRUNC) {
        disposition = TRUNCATE_EXISTING;
    }
    DWORD attributes = FILE_ATTRIBUTE_NORMAL;
    if ((flags & O_CREAT) && !(mode & S_IWUSR)) attributes = FILE_ATTRIBUTE_READONLY;
    // A folder is opened only to be flushed, which needs no data access.
    if (flags & O_DIRECTORY) {
        access = GENERIC_READ;
        attributes = FILE_FLAG_BACKUP_SEMANTICS;
    }
    const HANDLE handle = ::CreateFileW(WideFromUtf8(path).c_str(), access,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, disposition, attributes, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return Fail();
    if ((flags & O_DIRECTORY) && !IsFolder(handle)) {
        ::CloseHandle(handle);
        errno = ENOTDIR;
        return -1;
    }
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle),
                                     _O_BINARY | ((flags & 3) == O_RDONLY ? _O_RDONLY : 0));
    if (fd < 0) ::CloseHandle(handle);
    return fd;
}

ssize_t ArchiveFileSystem::Pread(int fd, void* buffer, std::size_t count, off_t offset) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(static_cast<unsigned long long>(offset) & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(static_cast<unsigned long long>(offset) >> 32);
    DWORD done = 0;
    const DWORD wanted = count > INT_MAX ? INT_MAX : static_cast<DWORD>(count);
    if (!::ReadFile(HandleOf(fd), buffer, wanted, &done, &at)) {
        if (::GetLastError() == ERROR_HANDLE_EOF) return 0;
        return Fail();
    }
    return static_cast<ssize_t>(done);
}

ssize_t ArchiveFileSystem::Pwrite(int fd, const void* buffer, std::size_t count, off_t offset) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(static_cast<unsigned long long>(offset) & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(static_cast<unsigned long long>(offset) >> 32);
    DWORD done = 0;
    const DWORD wanted = count > INT_MAX ? INT_MAX : static_cast<DWORD>(count);
    if (!::WriteFile(HandleOf(fd), buffer, wanted, &done, &at)) return Fail();
    return static_cast<ssize_t>(done);
}

int ArchiveFileSystem::Fsync(int fd) {
    const HANDLE handle = HandleOf(fd);
    // A folder cannot be flushed on Windows, nor need it be: the rename was
    // made with MOVEFILE_WRITE_THROUGH.
    if (IsFolder(handle)) return 0;
    return ::FlushFileBuffers(handle) ? 0 : Fail();
}

int ArchiveFileSystem::Ftruncate(int fd, off_t length) {
    const errno_t error = ::_chsize_s(fd, length);
    if (error == 0) return 0;
    errno = error;
    return -1;
}

int ArchiveFileSystem::Fstat(int fd, struct stat* info) {
    if (::fstat(fd, info) != 0) return -1;
    FillIdentity(HandleOf(fd), info);
    return 0;
}

// Windows keeps no POSIX owner or permission bits; the copy made for a
// replacement is the user's and writable, as the original was to be opened.
int ArchiveFileSystem::Fchmod(int, mode_t) { return 0; }
int ArchiveFileSystem::Fchown(int, uid_t, gid_t) { return 0; }

int ArchiveFileSystem::Close(int fd) { return ::_close(fd); }

int ArchiveFileSystem::Rename(const std::string& from, const std::string& to) {
    return ::MoveFileExW(WideFromUtf8(from).c_str(), WideFromUtf8(to).c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
               ? 0
               : Fail();
}

int ArchiveFileSystem::Unlink(const std::string& path) {
    return ::DeleteFileW(WideFromUtf8(path).c_str()) ? 0 : Fail();
}

std::string ArchiveFileSystem::RealPath(const std::string& path) {
    const HANDLE handle = OpenForIdentity(path);
    if (handle == INVALID_HANDLE_VALUE) return {};
    std::wstring name(MAX_PATH, L'\0');
    DWORD n = ::GetFinalPathNameByHandleW(handle, name.data(), static_cast<DWORD>(name.size()),
                                          FILE_NAME_NORMALIZED);
    if (n >= name.size()) {
        name.resize(n);
        n = ::GetFinalPathNameByHandleW(handle, name.data(), static_cast<DWORD>(name.size()),
                                        FILE_NAME_NORMALIZED);
    }
    ::CloseHandle(handle);
    if (n == 0 || n >= name.size()) return {};
    name.resize(n);
    // "\\?\C:\..." names a drive path; a "\\?\UNC\server\..." share is
    // kept as it is, which the calls above accept.
    if (name.rfind(L"\\\\?\\", 0) == 0 && name.rfind(L"\\\\?\\UNC\\", 0) != 0) name.erase(0, 4);
    return Utf8FromWide(name);
}

int ArchiveFileSystem::Stat(const std::string& path, struct stat* info) {
    // The C runtime's narrow stat takes the system code page, not UTF-8.
    if (::_wstat64(WideFromUtf8(path).c_str(), info) != 0) return -1;
    const HANDLE handle = OpenForIdentity(path);
    if (handle != INVALID_HANDLE_VALUE) {
        FillIdentity(handle, info);
        ::CloseHandle(handle);
    }
    return 0;
}

// Links are rare on Windows and followed by every call here alike.
int ArchiveFileSystem::Lstat(const std::string& path, struct stat* info) {
    return Stat(path, info);
}

// Opens here never block, so there is no flag to take back.
int ArchiveFileSystem::Fcntl(int, int command, int) {
    if (command == F_GETFL || command == F_SETFL) return 0;
    errno = EINVAL;
    return -1;
}

int ArchiveFileSystem::Flock(int fd, int operation) {
    OVERLAPPED at{};
    at.OffsetHigh = kLockOffsetHigh;
    const HANDLE handle = HandleOf(fd);
    if (operation & LOCK_UN) return ::UnlockFileEx(handle, 0, 1, 0, &at) ? 0 : Fail();
    DWORD how = (operation & LOCK_EX) ? LOCKFILE_EXCLUSIVE_LOCK : 0;
    if (operation & LOCK_NB) how |= LOCKFILE_FAIL_IMMEDIATELY;
    return ::LockFileEx(handle, how, 0, 1, 0, &at) ? 0 : Fail();
}

int ArchiveFileSystem::ListFolder(const std::string& folder, std::vector<std::string>* names) {
    WIN32_FIND_DATAW entry{};
    const HANDLE find = ::FindFirstFileW(WideFromUtf8(folder + "\\*").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE) return Fail();
    names->clear();
    do {
        const std::string name = Utf8FromWide(entry.cFileName);
        if (name != "." && name != "..") names->push_back(name);
    } while (::FindNextFileW(find, &entry));
    const DWORD error = ::GetLastError();
    ::FindClose(find);
    if (error == ERROR_NO_MORE_FILES) return 0;
    ::SetLastError(error);
    return Fail();
}

std::string ArchiveFileSystem::LocalTimeStamp() {
    SYSTEMTIME now{};
    ::GetLocalTime(&now);
    char text[32] = {};
    std::snprintf(text, sizeof text, "%04u%02u%02u-%02u%02u%02u", now.wYear, now.wMonth, now.wDay,
                  now.wHour, now.wMinute, now.wSecond);
    return text;
}

ArchiveFileSystem& SystemFileSystem() {
    static ArchiveFileSystem files;
    return files;
}
