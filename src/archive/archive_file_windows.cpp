// The archive's file steps as Win32 calls. Files are opened with every
// sharing mode, so that no command of ours keeps another from the file; a
// rename replaces the target and is on disk when it returns; the lock is an
// exclusive byte-range lock far past any data, so that it excludes other
// lockers without stopping plain reads and writes. A rename over a file
// that is still open may be refused (ERROR_ACCESS_DENIED: Wine refuses it
// whatever the sharing mode); the replacement of an archive that its
// command holds open then writes it in place (ReplaceFileContent).
#include "archive/archive_file_windows.h"

#include <windows.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "archive/archive_file.h"

namespace fs = std::filesystem;

namespace {

// Sets errno from the last Win32 error.
void SetErrno() { errno = ErrnoOfWindowsError(::GetLastError()); }

bool Fail() {
    SetErrno();
    return false;
}

HANDLE HandleOf(FileHandle file) { return reinterpret_cast<HANDLE>(file); }

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Far past any archive; locking it keeps the data itself free to read.
constexpr DWORD kLockOffsetHigh = 0x7FFFFFFF;

// Seconds since 1970 of a file time (100 ns steps since 1601).
std::int64_t SecondsOf(const FILETIME& time) {
    const ULONGLONG ticks =
        (static_cast<ULONGLONG>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    return static_cast<std::int64_t>(ticks / 10000000ULL) - 11644473600LL;
}

OVERLAPPED At(std::uint64_t offset) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return at;
}

bool Describe(HANDLE handle, FileInfo* info) {
    BY_HANDLE_FILE_INFORMATION file{};
    if (!::GetFileInformationByHandle(handle, &file)) return Fail();
    const bool folder = (file.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    const bool link = (file.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    info->kind = folder                                             ? FileKind::Folder
                 : !link && ::GetFileType(handle) == FILE_TYPE_DISK ? FileKind::Regular
                                                                    : FileKind::Other;
    info->size = (static_cast<std::uint64_t>(file.nFileSizeHigh) << 32) | file.nFileSizeLow;
    info->links = file.nNumberOfLinks;
    info->changed = SecondsOf(file.ftLastWriteTime);
    // The 128-bit file id where the file system gives one (ReFS needs all of
    // it), else the 64-bit index of the volume's file table.
    FILE_ID_INFO id{};
    if (::GetFileInformationByHandleEx(handle, FileIdInfo, &id, sizeof id)) {
        std::uint64_t high = 0;
        std::uint64_t low = 0;
        for (int i = 0; i < 8; ++i) {
            low |= static_cast<std::uint64_t>(id.FileId.Identifier[i]) << (8 * i);
            high |= static_cast<std::uint64_t>(id.FileId.Identifier[8 + i]) << (8 * i);
        }
        info->identity = {id.VolumeSerialNumber, high, low};
    } else {
        info->identity = {
            file.dwVolumeSerialNumber, 0,
            (static_cast<std::uint64_t>(file.nFileIndexHigh) << 32) | file.nFileIndexLow};
    }
    return true;
}

DWORD DispositionOf(FileCreation creation) {
    switch (creation) {
        case FileCreation::Existing:
            return OPEN_EXISTING;
        case FileCreation::New:
        case FileCreation::NewPrivate:
            return CREATE_NEW;
        case FileCreation::NewOrExisting:
            return OPEN_ALWAYS;
    }
    return OPEN_EXISTING;
}

}  // namespace

int ErrnoOfWindowsError(unsigned long error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
            return ENOENT;
        case ERROR_ACCESS_DENIED:
            return EACCES;
        // Another program has the file open without sharing it: it is
        // busy, not forbidden.
        case ERROR_SHARING_VIOLATION:
            return EBUSY;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return EEXIST;
        // Another holds the lock (or a range of the file).
        case ERROR_LOCK_VIOLATION:
        case ERROR_IO_PENDING:
            return EWOULDBLOCK;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return ENOSPC;
        case ERROR_DIRECTORY:
            return ENOTDIR;
        case ERROR_NOT_SUPPORTED:
        case ERROR_INVALID_FUNCTION:
            return ENOSYS;
        default:
            return EIO;
    }
}

FileHandle ArchiveFileSystem::Open(const fs::path& path, FileAccess access, FileCreation creation) {
    // Looked at before opening, since opening a device may already act on
    // it (a serial line raises its control lines).
    if (path.native().rfind(L"\\\\.\\", 0) == 0) {
        errno = EINVAL;
        return kNoFile;
    }
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        errno = EISDIR;
        return kNoFile;
    }
    const DWORD rights = access == FileAccess::Read    ? GENERIC_READ
                         : access == FileAccess::Write ? GENERIC_WRITE
                                                       : GENERIC_READ | GENERIC_WRITE;
    const HANDLE handle = ::CreateFileW(path.c_str(), rights, kShareAll, nullptr,
                                        DispositionOf(creation), FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        SetErrno();
        return kNoFile;
    }
    if (::GetFileType(handle) != FILE_TYPE_DISK) {
        ::CloseHandle(handle);
        errno = EINVAL;
        return kNoFile;
    }
    return reinterpret_cast<FileHandle>(handle);
}

std::int64_t ArchiveFileSystem::ReadAt(FileHandle file, std::span<std::uint8_t> buffer,
                                       std::uint64_t offset) {
    OVERLAPPED at = At(offset);
    DWORD done = 0;
    const DWORD wanted = buffer.size() > INT_MAX ? INT_MAX : static_cast<DWORD>(buffer.size());
    if (!::ReadFile(HandleOf(file), buffer.data(), wanted, &done, &at)) {
        if (::GetLastError() == ERROR_HANDLE_EOF) return 0;
        SetErrno();
        return -1;
    }
    return done;
}

std::int64_t ArchiveFileSystem::WriteAt(FileHandle file, std::span<const std::uint8_t> bytes,
                                        std::uint64_t offset) {
    OVERLAPPED at = At(offset);
    DWORD done = 0;
    const DWORD wanted = bytes.size() > INT_MAX ? INT_MAX : static_cast<DWORD>(bytes.size());
    if (!::WriteFile(HandleOf(file), bytes.data(), wanted, &done, &at)) {
        SetErrno();
        return -1;
    }
    return done;
}

bool ArchiveFileSystem::Flush(FileHandle file) {
    return ::FlushFileBuffers(HandleOf(file)) || Fail();
}

bool ArchiveFileSystem::Truncate(FileHandle file, std::uint64_t size) {
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
    return ::SetFileInformationByHandle(HandleOf(file), FileEndOfFileInfo, &end, sizeof end) ||
           Fail();
}

bool ArchiveFileSystem::Close(FileHandle file) { return ::CloseHandle(HandleOf(file)) || Fail(); }

bool ArchiveFileSystem::Describe(FileHandle file, FileInfo* info) {
    return ::Describe(HandleOf(file), info);
}

bool ArchiveFileSystem::DescribePath(const fs::path& path, FollowLinks follow, FileInfo* info) {
    const DWORD flags =
        FILE_FLAG_BACKUP_SEMANTICS | (follow == FollowLinks::No ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
    const HANDLE handle = ::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                                        OPEN_EXISTING, flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return Fail();
    const bool described = ::Describe(handle, info);
    ::CloseHandle(handle);
    return described;
}

bool ArchiveFileSystem::TryLock(FileHandle file) {
    OVERLAPPED at{};
    at.OffsetHigh = kLockOffsetHigh;
    return ::LockFileEx(HandleOf(file), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1,
                        0, &at) ||
           Fail();
}

// A file made here is the user's, with the folder's permissions: there is
// no owner or permission to hand on.
bool ArchiveFileSystem::TakeOwner(FileHandle, const FileInfo&) { return true; }
bool ArchiveFileSystem::TakePermissions(FileHandle, const FileInfo&) { return true; }
bool ArchiveFileSystem::MayRemoveCopy(const FileInfo&, const FileInfo&) { return true; }

bool ArchiveFileSystem::MoveOver(const fs::path& from, const fs::path& to) {
    return ::MoveFileExW(from.c_str(), to.c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) ||
           Fail();
}

bool ArchiveFileSystem::Remove(const fs::path& path) {
    return ::DeleteFileW(path.c_str()) || Fail();
}

// A folder cannot be flushed on Windows, nor need it be: a rename is made
// with MOVEFILE_WRITE_THROUGH, and a new file's name goes with its flush.
bool ArchiveFileSystem::FlushFolder(const fs::path&) { return true; }

fs::path ArchiveFileSystem::ResolvedPath(const fs::path& path) {
    const HANDLE handle = ::CreateFileW(path.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS, nullptr);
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
    return fs::path(name);
}

bool ArchiveFileSystem::ListFolder(const fs::path& folder, std::vector<fs::path>* names) {
    WIN32_FIND_DATAW entry{};
    const HANDLE find = ::FindFirstFileW((folder / L"*").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE) return Fail();
    names->clear();
    do {
        const std::wstring name = entry.cFileName;
        if (name != L"." && name != L"..") names->push_back(fs::path(name));
    } while (::FindNextFileW(find, &entry));
    const DWORD error = ::GetLastError();
    ::FindClose(find);
    if (error == ERROR_NO_MORE_FILES) return true;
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
