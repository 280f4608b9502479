/*
 * Each file operation here first logs itself under the name of its system call, TryLock excepted,
 * then either sets errno and reports failure or hands over to ArchiveFileSystem, so what succeeds
 * really happens on disk. The setters only arm a failure, which stays in force for later calls
 * until it is set again. Open keeps the path behind each handle, because later calls get only the
 * handle and need the path for the log and the filters.
 */
#include "support/failing_file_system.h"

#include <algorithm>
#include <filesystem>

#include "platform/utf8_path.h"

namespace fs = std::filesystem;

// The count restarts here, so bytes written earlier don't use up the limit. It is one count for
// all matching files together, not one per file.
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
    // Finding the prefix at position 0 makes this a plain prefix test: "open /tmp/a" also counts
    // "open /tmp/ab".
    return static_cast<int>(std::count_if(
        calls.begin(), calls.end(), [&](const std::string& c) { return c.rfind(prefix, 0) == 0; }));
}

std::string FailingFileSystem::PathOf(FileHandle file) const {
    for (const OpenFile& f : open_) {
        if (f.file == file) return f.path;
    }
    // Handles that Open did not give out, or that are closed already, end up here.
    return "?";
}

void FailingFileSystem::Log(std::string call) {
    // The call is recorded before the hook runs, so the hook finds it in `calls`. The callers test
    // their error switches after logging, so a hook may arm a failure that strikes this very call.
    calls.push_back(call);
    if (onCall) onCall(call);
}

namespace {

// Whether the user may write to `path`: its owner's write permission.
bool OwnerMayWrite(const fs::path& path) {
    std::error_code error;
    const fs::perms perms = fs::status(path, error).permissions();
    // A path whose status cannot be read counts as writable, leaving the verdict to the real open.
    return error || (perms & fs::perms::owner_write) != fs::perms::none;
}

}  // namespace

FileHandle FailingFileSystem::Open(const fs::path& path, FileAccess access, FileCreation creation) {
    Log("open " + Utf8Of(path));
    std::error_code error;
    const bool exists = fs::exists(path, error);
    const bool creating = creation != FileCreation::Existing && !exists;
    if (creating && newFileError_ != 0) {
        errno = newFileError_;
        return kNoFile;
    }
    if (permissions_) {
        const bool writing = access != FileAccess::Read;
        const fs::path parent = path.parent_path();
        // An existing file needs its own write permission, a new one that of its folder, even when
        // opened for reading. A bare file name has an empty parent, which stands for the current
        // folder.
        if ((exists && writing && !OwnerMayWrite(path)) ||
            (creating && !OwnerMayWrite(parent.empty() ? fs::path(".") : parent))) {
            errno = EACCES;
            return kNoFile;
        }
    }
    const FileHandle file = ArchiveFileSystem::Open(path, access, creation);
    if (file != kNoFile) open_.push_back({file, Utf8Of(path)});
    return file;
}

std::int64_t FailingFileSystem::ReadAt(FileHandle file, std::span<std::uint8_t> buffer,
                                       std::uint64_t offset) {
    Log("pread " + PathOf(file));
    if (readError_ != 0) {
        errno = readError_;
        return -1;
    }
    return ArchiveFileSystem::ReadAt(file, buffer, offset);
}

std::int64_t FailingFileSystem::WriteAt(FileHandle file, std::span<const std::uint8_t> bytes,
                                        std::uint64_t offset) {
    const std::string path = PathOf(file);
    Log("pwrite " + path);
    if (failWrites_ && writeFilter_(path)) {
        // Bytes are counted as written, wherever they land, so rewriting the same place counts
        // twice.
        if (written_ >= writeLimit_) {
            errno = writeError_;
            return -1;
        }
        // With a limit of 10 and 8 bytes written, a write of 4 passes on 2 and returns 2; the next
        // one fails.
        const std::int64_t n = ArchiveFileSystem::WriteAt(
            file, bytes.first(std::min(bytes.size(), writeLimit_ - written_)), offset);
        if (n > 0) written_ += static_cast<std::size_t>(n);
        return n;
    }
    return ArchiveFileSystem::WriteAt(file, bytes, offset);
}

bool FailingFileSystem::Flush(FileHandle file) {
    const std::string path = PathOf(file);
    Log("fsync " + path);
    if (fsyncError_ != 0 && fsyncFilter_(path)) {
        errno = fsyncError_;
        return false;
    }
    return ArchiveFileSystem::Flush(file);
}

bool FailingFileSystem::FlushFolder(const fs::path& folder) {
    const std::string path = Utf8Of(folder);
    Log("fsync " + path);
    // Folders share the error and filter of Flush, so failing only one of the two takes a filter
    // that tells their paths apart.
    if (fsyncError_ != 0 && fsyncFilter_(path)) {
        errno = fsyncError_;
        return false;
    }
    return ArchiveFileSystem::FlushFolder(folder);
}

bool FailingFileSystem::Truncate(FileHandle file, std::uint64_t size) {
    Log("ftruncate " + PathOf(file));
    if (ftruncateError_ != 0) {
        errno = ftruncateError_;
        return false;
    }
    return ArchiveFileSystem::Truncate(file, size);
}

bool FailingFileSystem::Close(FileHandle file) {
    // The path is looked up before the entry is erased. Erasing matters because the system may
    // give the same handle to the next file.
    const std::string path = PathOf(file);
    Log("close " + path);
    std::erase_if(open_, [file](const OpenFile& f) { return f.file == file; });
    const bool closed = ArchiveFileSystem::Close(file);
    // Like an NFS close, the file is gone even when the close failed.
    if (closeError_ != 0 && closeFilter_(path)) {
        // Set after the real close, which could otherwise overwrite errno.
        errno = closeError_;
        return false;
    }
    return closed;
}

bool FailingFileSystem::MoveOver(const fs::path& from, const fs::path& to) {
    Log("rename " + Utf8Of(from) + " " + Utf8Of(to));
    if (renameError_ != 0) {
        errno = renameError_;
        return false;
    }
    return ArchiveFileSystem::MoveOver(from, to);
}

bool FailingFileSystem::Remove(const fs::path& path) {
    Log("unlink " + Utf8Of(path));
    return ArchiveFileSystem::Remove(path);
}

bool FailingFileSystem::TryLock(FileHandle file) {
    // Runs ahead of the error test, so the hook can still call FailLock for this attempt.
    if (beforeLock) beforeLock();
    if (lockError_ != 0) {
        errno = lockError_;
        return false;
    }
    return ArchiveFileSystem::TryLock(file);
}
