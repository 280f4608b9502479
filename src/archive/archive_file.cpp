#include "archive/archive_file.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <random>
#include <string_view>
#include <vector>

#include "platform/utf8_path.h"

namespace fs = std::filesystem;

fs::path FolderOf(const fs::path& name) {
    const fs::path folder = name.parent_path();
    return folder.empty() ? fs::path(".") : folder;
}

ArchiveFd::~ArchiveFd() {
    if (file_ != kNoFile) files_.Close(file_);
}

void ArchiveFd::Reset(FileHandle file) {
    if (file_ != kNoFile) files_.Close(file_);
    file_ = file;
}

bool ArchiveFd::Close() {
    const FileHandle file = file_;
    file_ = kNoFile;
    return file == kNoFile || files_.Close(file);
}

std::int64_t ReadFully(ArchiveFileSystem& files, FileHandle file, std::span<std::uint8_t> buffer,
                       std::uint64_t offset) {
    std::size_t done = 0;
    while (done < buffer.size()) {
        const std::int64_t n = files.ReadAt(file, buffer.subspan(done), offset + done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return static_cast<std::int64_t>(done);
}

bool WriteFully(ArchiveFileSystem& files, FileHandle file, std::span<const std::uint8_t> bytes,
                std::uint64_t offset) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const std::int64_t n = files.WriteAt(file, bytes.subspan(done), offset + done);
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

namespace {

enum class Replaced { Done, Failed, NotPossible };

constexpr std::size_t kCopyChunk = 64 * 1024;

// The copy of "x.dat" is ".x.dat.<8 letters or digits>.tmp" beside it.
constexpr char kCopyLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t kCopyTagLength = 8;
constexpr char kCopyEnd[] = ".tmp";

std::string NameOf(const fs::path& path) { return Utf8Of(path.filename()); }

// A fresh name for the copy, hidden beside the original.
fs::path TemporaryName(const fs::path& target) {
    static std::mt19937_64 random{
        std::random_device{}() ^
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count())};
    std::string tag(kCopyTagLength, 'x');
    for (char& c : tag) c = kCopyLetters[random() % (sizeof kCopyLetters - 1)];
    // Piece by piece: MinGW's GCC warns falsely on the one-line sum.
    std::string name = ".";
    name += NameOf(target);
    name += '.';
    name += tag;
    name += kCopyEnd;
    return FolderOf(target) / PathFromUtf8(name);
}

bool IsCopyName(const std::string& name, const std::string& base) {
    const std::string start = "." + base + ".";
    const std::string end = kCopyEnd;
    if (name.size() != start.size() + kCopyTagLength + end.size()) return false;
    if (!name.starts_with(start) || !name.ends_with(end)) return false;
    const std::string_view tag = std::string_view(name).substr(start.size(), kCopyTagLength);
    return tag.find_first_not_of(kCopyLetters) == std::string_view::npos;
}

bool CopyTail(ArchiveFileSystem& files, FileHandle from, FileHandle to, std::uint64_t offset) {
    std::vector<std::uint8_t> chunk(kCopyChunk);
    for (;;) {
        const std::int64_t n = ReadFully(files, from, chunk, offset);
        if (n < 0) return false;
        if (n == 0) return true;
        if (!WriteFully(files, to, {chunk.data(), static_cast<std::size_t>(n)}, offset)) {
            return false;
        }
        offset += static_cast<std::uint64_t>(n);
    }
}

Replaced ReplaceViaTemporary(ArchiveFileSystem& files, ArchiveFd& original, const FileInfo& info,
                             const fs::path& target, std::span<const std::uint8_t> content,
                             TailPolicy tail) {
    fs::path temporaryName;
    FileHandle temporaryFile = kNoFile;
    for (int attempt = 0; attempt < 100 && temporaryFile == kNoFile; ++attempt) {
        temporaryName = TemporaryName(target);
        temporaryFile = files.Open(temporaryName, FileAccess::Write, FileCreation::NewPrivate);
        if (temporaryFile == kNoFile && errno != EEXIST) return Replaced::NotPossible;
    }
    if (temporaryFile == kNoFile) return Replaced::NotPossible;
    ArchiveFd temporary(files, temporaryFile);
    const auto giveUp = [&](Replaced result) {
        temporary.Close();
        files.Remove(temporaryName);
        return result;
    };

    // The copy takes the original's owner and permissions, or is not used:
    // replacing the file must not change who may read it.
    FileInfo copyInfo;
    if (!files.Describe(temporary.Get(), &copyInfo)) return giveUp(Replaced::NotPossible);
    if ((copyInfo.owner != info.owner || copyInfo.group != info.group) &&
        !files.TakeOwner(temporary.Get(), info)) {
        return giveUp(Replaced::NotPossible);
    }
    if (!files.TakePermissions(temporary.Get(), info)) return giveUp(Replaced::NotPossible);

    if (!WriteFully(files, temporary.Get(), content, 0)) return giveUp(Replaced::Failed);
    if (tail == TailPolicy::Keep &&
        !CopyTail(files, original.Get(), temporary.Get(), content.size())) {
        return giveUp(Replaced::Failed);
    }
    if (!files.Flush(temporary.Get())) return giveUp(Replaced::Failed);
    if (!temporary.Close()) {
        files.Remove(temporaryName);
        return Replaced::Failed;
    }
    if (!files.MoveOver(temporaryName, target)) {
        // As in a sticky folder whose file belongs to someone else: the
        // original can still be written where it is.
        files.Remove(temporaryName);
        return Replaced::NotPossible;
    }
    const bool closed = original.Close();
    const bool synced = files.FlushFolder(FolderOf(target));
    return closed && synced ? Replaced::Done : Replaced::Failed;
}

bool WriteInPlace(ArchiveFileSystem& files, ArchiveFd& fd, std::span<const std::uint8_t> content,
                  TailPolicy tail) {
    bool ok = WriteFully(files, fd.Get(), content, 0);
    if (ok && tail == TailPolicy::Drop) ok = files.Truncate(fd.Get(), content.size());
    if (ok) ok = files.Flush(fd.Get());
    const bool closed = fd.Close();
    return ok && closed;
}

}  // namespace

bool ReplaceFileContent(ArchiveFileSystem& files, ArchiveFd& fd, const fs::path& name,
                        std::span<const std::uint8_t> content, TailPolicy tail) {
    FileInfo info;
    if (!files.Describe(fd.Get(), &info)) {
        fd.Close();
        return false;
    }
    // Renaming a copy over the name would cut other hard links off.
    if (info.links == 1) {
        const fs::path target = files.ResolvedPath(name);
        if (!target.empty()) {
            const Replaced result = ReplaceViaTemporary(files, fd, info, target, content, tail);
            if (result != Replaced::NotPossible) {
                fd.Close();
                return result == Replaced::Done;
            }
        }
    }
    return WriteInPlace(files, fd, content, tail);
}

namespace {

// A name replaced between our open and our lock is opened again; a name
// replaced this often is being written all the time by someone else.
constexpr int kOpenAttempts = 10;

enum class Locking { Locked, HeldElsewhere, Unavailable, Failed };

Locking LockExclusively(ArchiveFileSystem& files, FileHandle file) {
    for (;;) {
        if (files.TryLock(file)) return Locking::Locked;
        if (errno == EINTR) continue;
        if (errno == EWOULDBLOCK) return Locking::HeldElsewhere;
        // A file system that keeps no locks, or whose lock server is away,
        // must not keep the user from the archive: it is used unlocked.
        if (errno == ENOLCK || errno == EOPNOTSUPP || errno == ENOSYS) return Locking::Unavailable;
        return Locking::Failed;
    }
}

OpenResult FailAndClose(ArchiveFd& fd) {
    const int error = errno;
    fd.Close();
    errno = error;
    return OpenResult::Failed;
}

void RemoveStaleCopies(ArchiveFileSystem& files, const fs::path& name, const FileInfo& archive) {
    // Copies are made beside the file that the name leads to.
    const fs::path target = files.ResolvedPath(name);
    if (target.empty()) return;
    const fs::path folder = FolderOf(target);
    const std::string base = NameOf(target);
    std::vector<fs::path> names;
    if (!files.ListFolder(folder, &names)) return;
    for (const fs::path& entry : names) {
        if (!IsCopyName(Utf8Of(entry), base)) continue;
        const fs::path path = folder / entry;
        FileInfo info;
        if (!files.DescribePath(path, FollowLinks::No, &info) || info.kind != FileKind::Regular) {
            continue;
        }
        if (!files.MayRemoveCopy(info, archive)) continue;
        files.Remove(path);
    }
}

}  // namespace

bool IsSameFile(ArchiveFileSystem& files, FileHandle file, const fs::path& name) {
    FileInfo opened;
    FileInfo named;
    return files.Describe(file, &opened) && files.DescribePath(name, FollowLinks::Yes, &named) &&
           opened.identity == named.identity;
}

OpenResult OpenArchiveFile(ArchiveFileSystem& files, const fs::path& name, FileAccess access,
                           FileCreation creation, ArchiveLock lock, ArchiveFd& fd) {
    fd.Close();
    for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
        fd.Reset(files.Open(name, access, creation));
        if (!fd.IsOpen()) return OpenResult::Failed;
        if (lock == ArchiveLock::None) return OpenResult::Opened;

        switch (LockExclusively(files, fd.Get())) {
            case Locking::Locked:
                break;
            case Locking::Unavailable:
                return OpenResult::Opened;
            case Locking::HeldElsewhere:
                fd.Close();
                return OpenResult::Busy;
            case Locking::Failed:
                return FailAndClose(fd);
        }
        FileInfo info;
        if (!files.Describe(fd.Get(), &info)) return FailAndClose(fd);
        // A command that finished between our open and our lock renamed its
        // new file over the name: the lock is then on a file that is no
        // longer the archive, and the name is opened again.
        FileInfo named;
        if (files.DescribePath(name, FollowLinks::Yes, &named) && named.identity == info.identity) {
            RemoveStaleCopies(files, name, info);
            return OpenResult::Opened;
        }
        fd.Close();
    }
    return OpenResult::Busy;
}

namespace {

constexpr char kBackupEnd[] = ".bak";
// "YYYYMMDD-HHMMSS"
constexpr std::size_t kStampLength = 15;
// Names tried within one second before giving up.
constexpr int kBackupNameAttempts = 1000;

struct BackupName {
    std::string name;
    std::string stamp;
    long number = 1;  // the suffix "-N"; 1 without one
};

bool AllDigits(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

bool IsStamp(std::string_view stamp) {
    return stamp.size() == kStampLength && AllDigits(stamp.substr(0, 8)) && stamp[8] == '-' &&
           AllDigits(stamp.substr(9));
}

// "YYYYMMDD-HHMMSS" or "YYYYMMDD-HHMMSS-N", N of at most seven digits.
bool ParseStampAndNumber(std::string_view middle, BackupName* parsed) {
    if (middle.size() < kStampLength) return false;
    const std::string_view stamp = middle.substr(0, kStampLength);
    if (!IsStamp(stamp)) return false;
    const std::string_view rest = middle.substr(kStampLength);
    long number = 1;
    if (!rest.empty()) {
        if (rest[0] != '-' || !AllDigits(rest.substr(1)) || rest.size() > 8) return false;
        number = std::strtol(std::string(rest.substr(1)).c_str(), nullptr, 10);
    }
    parsed->stamp = std::string(stamp);
    parsed->number = number;
    return true;
}

// "BASE.YYYYMMDD-HHMMSS.bak" or "BASE.YYYYMMDD-HHMMSS-N.bak".
bool ParseBackupName(const std::string& entry, const std::string& base, BackupName* parsed) {
    const std::string start = base + ".";
    if (!entry.starts_with(start) || !entry.ends_with(kBackupEnd)) return false;
    const std::string_view middle = std::string_view(entry).substr(
        start.size(), entry.size() - start.size() - (sizeof kBackupEnd - 1));
    if (!ParseStampAndNumber(middle, parsed)) return false;
    parsed->name = entry;
    return true;
}

// Keeps the newest kBackupsKept backups of the file; a failure here leaves
// a copy too many, never one too few. The copies removed go to `removed`.
void RemoveOldBackups(ArchiveFileSystem& files, const fs::path& name, const fs::path& spare,
                      std::vector<fs::path>* removed) {
    const std::vector<fs::path> backups = ListBackupCopies(files, name);
    for (std::size_t i = kBackupsKept; i < backups.size(); ++i) {
        if (!spare.empty() && backups[i].filename() == spare.filename()) continue;
        FileInfo info;
        if (!files.DescribePath(backups[i], FollowLinks::No, &info) ||
            info.kind != FileKind::Regular) {
            continue;
        }
        if (files.Remove(backups[i]) && removed != nullptr) removed->push_back(backups[i]);
    }
}

}  // namespace

std::vector<fs::path> ListBackupCopies(ArchiveFileSystem& files, const fs::path& name) {
    const fs::path folder = FolderOf(name);
    const std::string base = NameOf(name);
    std::vector<fs::path> names;
    if (!files.ListFolder(folder, &names)) return {};
    std::vector<BackupName> backups;
    for (const fs::path& entry : names) {
        BackupName parsed;
        if (ParseBackupName(Utf8Of(entry), base, &parsed)) backups.push_back(std::move(parsed));
    }
    // Newest first: by the time in the name, then by the suffix.
    std::sort(backups.begin(), backups.end(), [](const BackupName& a, const BackupName& b) {
        return a.stamp != b.stamp ? a.stamp > b.stamp : a.number > b.number;
    });
    std::vector<fs::path> paths;
    for (const BackupName& backup : backups) paths.push_back(folder / PathFromUtf8(backup.name));
    return paths;
}

fs::path ArchiveFileOfCopy(const fs::path& copy) {
    const std::string name = NameOf(copy);
    if (!name.ends_with(kBackupEnd)) return {};
    const std::string_view rest =
        std::string_view(name).substr(0, name.size() - (sizeof kBackupEnd - 1));
    // The stamp's dot is the last one before its digits: a base may hold
    // dots of its own ("arch1.dat").
    const auto dot = rest.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return {};
    BackupName parsed;
    if (!ParseStampAndNumber(rest.substr(dot + 1), &parsed)) return {};
    fs::path archive = copy;
    archive.replace_filename(PathFromUtf8(std::string(rest.substr(0, dot))));
    return archive;
}

fs::path KeepBackupCopy(ArchiveFileSystem& files, FileHandle file, const fs::path& name,
                        const fs::path& spare, std::vector<fs::path>* removed) {
    FileInfo original;
    if (!files.Describe(file, &original)) return {};
    const std::string stamp = files.LocalTimeStamp();
    fs::path backupName;
    FileHandle backupFile = kNoFile;
    for (int attempt = 1; attempt <= kBackupNameAttempts && backupFile == kNoFile; ++attempt) {
        // Piece by piece, as above.
        std::string end = ".";
        end += stamp;
        if (attempt > 1) {
            end += '-';
            end += std::to_string(attempt);
        }
        end += kBackupEnd;
        backupName = name;
        backupName += PathFromUtf8(end);
        backupFile = files.Open(backupName, FileAccess::Write, FileCreation::NewPrivate);
        if (backupFile == kNoFile && errno != EEXIST) return {};
    }
    if (backupFile == kNoFile) return {};
    ArchiveFd backup(files, backupFile);
    const auto giveUp = [&] {
        const int error = errno;
        backup.Close();
        files.Remove(backupName);
        errno = error;
        return fs::path();
    };
    if (!CopyTail(files, file, backup.Get(), 0)) return giveUp();
    // Readable by whoever could read the archive; failing that, by its owner
    // only. The set-id and sticky bits are no part of a copy.
    FileInfo readable = original;
    readable.permissions &= 0777;
    files.TakePermissions(backup.Get(), readable);
    if (!files.Flush(backup.Get())) return giveUp();
    const auto removeAfterClose = [&] {
        const int error = errno;
        files.Remove(backupName);
        errno = error;
        return fs::path();
    };
    if (!backup.Close()) return removeAfterClose();
    // The backup's name must be on disk too before the archive changes.
    if (!files.FlushFolder(FolderOf(name))) return removeAfterClose();
    RemoveOldBackups(files, name, spare, removed);
    return backupName;
}
