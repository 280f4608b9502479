#include "archive/archive_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <random>
#include <string_view>
#include <vector>

ArchiveFd::~ArchiveFd() {
    if (fd_ >= 0) files_.Close(fd_);
}

void ArchiveFd::Reset(int fd) {
    if (fd_ >= 0) files_.Close(fd_);
    fd_ = fd;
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

namespace {

enum class Replaced { Done, Failed, NotPossible };

constexpr std::size_t kCopyChunk = 64 * 1024;

#ifdef _WIN32
constexpr char kSeparators[] = "/\\";
#else
constexpr char kSeparators[] = "/";
#endif

std::string FolderOf(const std::string& path) {
    const auto slash = path.find_last_of(kSeparators);
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
#ifdef _WIN32
    // "C:" alone is the current folder of drive C, not its root.
    if (path[slash - 1] == ':') return path.substr(0, slash + 1);
#endif
    return path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
    const auto slash = path.find_last_of(kSeparators);
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The copy of "x.dat" is ".x.dat.<8 letters or digits>.tmp" beside it.
constexpr char kCopyLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t kCopyTagLength = 8;
constexpr char kCopyEnd[] = ".tmp";

// A fresh name for the copy, hidden beside the original.
std::string TemporaryName(const std::string& target) {
    static std::mt19937_64 random{std::random_device{}() ^ static_cast<std::uint64_t>(::getpid())
                                                               << 32};
    std::string tag(kCopyTagLength, 'x');
    for (char& c : tag) c = kCopyLetters[random() % (sizeof kCopyLetters - 1)];
    return FolderOf(target) + "/." + BaseOf(target) + "." + tag + kCopyEnd;
}

bool IsCopyName(const std::string& name, const std::string& base) {
    const std::string start = "." + base + ".";
    const std::string end = kCopyEnd;
    if (name.size() != start.size() + kCopyTagLength + end.size()) return false;
    if (!name.starts_with(start) || !name.ends_with(end)) return false;
    const std::string_view tag = std::string_view(name).substr(start.size(), kCopyTagLength);
    return tag.find_first_not_of(kCopyLetters) == std::string_view::npos;
}

bool CopyTail(ArchiveFileSystem& files, int from, int to, off_t offset) {
    std::vector<std::uint8_t> chunk(kCopyChunk);
    for (;;) {
        const ssize_t n = ReadFully(files, from, chunk.data(), chunk.size(), offset);
        if (n < 0) return false;
        if (n == 0) return true;
        if (!WriteFully(files, to, {chunk.data(), static_cast<std::size_t>(n)}, offset)) {
            return false;
        }
        offset += n;
    }
}

bool SyncFolder(ArchiveFileSystem& files, const std::string& folder) {
    ArchiveFd dir(files, files.Open(folder, O_RDONLY | O_DIRECTORY, 0));
    if (!dir.IsOpen()) return false;
    if (files.Fsync(dir.Get()) != 0) return false;
    return dir.Close();
}

Replaced ReplaceViaTemporary(ArchiveFileSystem& files, ArchiveFd& original, const struct stat& info,
                             const std::string& target, std::span<const std::uint8_t> content,
                             TailPolicy tail) {
    std::string temporaryName;
    int temporaryFd = -1;
    for (int attempt = 0; attempt < 100 && temporaryFd < 0; ++attempt) {
        temporaryName = TemporaryName(target);
        temporaryFd = files.Open(temporaryName, O_WRONLY | O_CREAT | O_EXCL, S_IRUSR | S_IWUSR);
        if (temporaryFd < 0 && errno != EEXIST) return Replaced::NotPossible;
    }
    if (temporaryFd < 0) return Replaced::NotPossible;
    ArchiveFd temporary(files, temporaryFd);
    const auto giveUp = [&](Replaced result) {
        temporary.Close();
        files.Unlink(temporaryName);
        return result;
    };

    // The copy takes the original's owner and permissions, or is not used:
    // replacing the file must not change who may read it.
    struct stat copyInfo {};
    if (files.Fstat(temporary.Get(), &copyInfo) != 0) return giveUp(Replaced::NotPossible);
    if ((copyInfo.st_uid != info.st_uid || copyInfo.st_gid != info.st_gid) &&
        files.Fchown(temporary.Get(), info.st_uid, info.st_gid) != 0) {
        return giveUp(Replaced::NotPossible);
    }
    if (files.Fchmod(temporary.Get(), info.st_mode & 07777) != 0) {
        return giveUp(Replaced::NotPossible);
    }

    if (!WriteFully(files, temporary.Get(), content, 0)) return giveUp(Replaced::Failed);
    if (tail == TailPolicy::Keep &&
        !CopyTail(files, original.Get(), temporary.Get(), static_cast<off_t>(content.size()))) {
        return giveUp(Replaced::Failed);
    }
    if (files.Fsync(temporary.Get()) != 0) return giveUp(Replaced::Failed);
    if (!temporary.Close()) {
        files.Unlink(temporaryName);
        return Replaced::Failed;
    }
    if (files.Rename(temporaryName, target) != 0) {
        // As in a sticky folder whose file belongs to someone else: the
        // original can still be written where it is.
        files.Unlink(temporaryName);
        return Replaced::NotPossible;
    }
    const bool closed = original.Close();
    const bool synced = SyncFolder(files, FolderOf(target));
    return closed && synced ? Replaced::Done : Replaced::Failed;
}

bool WriteInPlace(ArchiveFileSystem& files, ArchiveFd& fd, const struct stat& info,
                  std::span<const std::uint8_t> content, TailPolicy tail) {
    const bool regular = S_ISREG(info.st_mode);
    bool ok = WriteFully(files, fd.Get(), content, 0);
    if (ok && tail == TailPolicy::Drop && regular) {
        ok = files.Ftruncate(fd.Get(), static_cast<off_t>(content.size())) == 0;
    }
    // Devices and pipes have nothing to flush to disk.
    if (ok && regular) ok = files.Fsync(fd.Get()) == 0;
    const bool closed = fd.Close();
    return ok && closed;
}

}  // namespace

bool ReplaceFileContent(ArchiveFileSystem& files, ArchiveFd& fd, const std::string& name,
                        std::span<const std::uint8_t> content, TailPolicy tail) {
    struct stat info {};
    if (files.Fstat(fd.Get(), &info) != 0) {
        fd.Close();
        return false;
    }
    // Renaming a copy over the name would cut other hard links off, and
    // would replace a device or pipe by a plain file.
    if (S_ISREG(info.st_mode) && info.st_nlink == 1) {
        const std::string target = files.RealPath(name);
        if (!target.empty()) {
            const Replaced result = ReplaceViaTemporary(files, fd, info, target, content, tail);
            if (result != Replaced::NotPossible) {
                fd.Close();
                return result == Replaced::Done;
            }
        }
    }
    return WriteInPlace(files, fd, info, content, tail);
}

namespace {

// A name replaced between our open and our lock is opened again; a name
// replaced this often is being written all the time by someone else.
constexpr int kOpenAttempts = 10;

enum class Locking { Locked, HeldElsewhere, Unavailable, Failed };

Locking LockExclusively(ArchiveFileSystem& files, int fd) {
    for (;;) {
        if (files.Flock(fd, LOCK_EX | LOCK_NB) == 0) return Locking::Locked;
        if (errno == EINTR) continue;
        if (errno == EWOULDBLOCK) return Locking::HeldElsewhere;
        // A file system that keeps no locks, or whose lock server is away,
        // must not keep the user from the archive: it is used unlocked.
        if (errno == ENOLCK || errno == EOPNOTSUPP || errno == ENOSYS) return Locking::Unavailable;
        return Locking::Failed;
    }
}

int NotRegularError(const struct stat& info) { return S_ISDIR(info.st_mode) ? EISDIR : EINVAL; }

OpenResult FailAndClose(ArchiveFd& fd) {
    const int error = errno;
    fd.Close();
    errno = error;
    return OpenResult::Failed;
}

void RemoveStaleCopies(ArchiveFileSystem& files, const std::string& name,
                       const struct stat& archive) {
    // Copies are made beside the file that the name leads to.
    const std::string target = files.RealPath(name);
    if (target.empty()) return;
    const std::string folder = FolderOf(target);
    const std::string base = BaseOf(target);
    std::vector<std::string> names;
    if (files.ListFolder(folder, &names) != 0) return;
    const uid_t self = ::geteuid();
    for (const std::string& entry : names) {
        if (!IsCopyName(entry, base)) continue;
        const std::string path = folder + "/" + entry;
        struct stat info {};
        if (files.Lstat(path, &info) != 0 || !S_ISREG(info.st_mode)) continue;
        // A copy made by root was given the archive's owner straight away.
        if (info.st_uid != self && info.st_uid != archive.st_uid) continue;
        files.Unlink(path);
    }
}

}  // namespace

OpenResult OpenArchiveFile(ArchiveFileSystem& files, const std::string& name, int flags,
                           mode_t mode, ArchiveLock lock, ArchiveFd& fd) {
    fd.Close();
    for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
        // Looked at before opening, since opening a device may already act
        // on it (a serial line raises its control lines).
        struct stat named {};
        if (files.Stat(name, &named) == 0 && !S_ISREG(named.st_mode)) {
            errno = NotRegularError(named);
            return OpenResult::Failed;
        }
        // Without O_NONBLOCK, opening a FIFO would wait for its other end.
        fd.Reset(files.Open(name, flags | O_NONBLOCK, mode));
        if (!fd.IsOpen()) return OpenResult::Failed;
        struct stat info {};
        if (files.Fstat(fd.Get(), &info) != 0) return FailAndClose(fd);
        if (!S_ISREG(info.st_mode)) {
            fd.Close();
            errno = NotRegularError(info);
            return OpenResult::Failed;
        }
        const int status = files.Fcntl(fd.Get(), F_GETFL, 0);
        if (status < 0 || files.Fcntl(fd.Get(), F_SETFL, status & ~O_NONBLOCK) != 0) {
            return FailAndClose(fd);
        }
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
        // A command that finished between our open and our lock renamed its
        // new file over the name: the lock is then on a file that is no
        // longer the archive, and the name is opened again.
        if (files.Stat(name, &named) == 0 && named.st_dev == info.st_dev &&
            named.st_ino == info.st_ino) {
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

// "BASE.YYYYMMDD-HHMMSS.bak" or "BASE.YYYYMMDD-HHMMSS-N.bak".
bool ParseBackupName(const std::string& entry, const std::string& base, BackupName* parsed) {
    const std::string start = base + ".";
    if (!entry.starts_with(start) || !entry.ends_with(kBackupEnd)) return false;
    const std::string_view middle = std::string_view(entry).substr(
        start.size(), entry.size() - start.size() - (sizeof kBackupEnd - 1));
    if (middle.size() < kStampLength) return false;
    const std::string_view stamp = middle.substr(0, kStampLength);
    if (!AllDigits(stamp.substr(0, 8)) || stamp[8] != '-' || !AllDigits(stamp.substr(9))) {
        return false;
    }
    const std::string_view rest = middle.substr(kStampLength);
    long number = 1;
    if (!rest.empty()) {
        if (rest[0] != '-' || !AllDigits(rest.substr(1)) || rest.size() > 8) return false;
        number = std::strtol(std::string(rest.substr(1)).c_str(), nullptr, 10);
    }
    *parsed = {entry, std::string(stamp), number};
    return true;
}

// Keeps the newest kBackupsKept backups of the file; a failure here leaves
// a copy too many, never one too few.
void RemoveOldBackups(ArchiveFileSystem& files, const std::string& name) {
    const std::string folder = FolderOf(name);
    const std::string base = BaseOf(name);
    std::vector<std::string> names;
    if (files.ListFolder(folder, &names) != 0) return;
    std::vector<BackupName> backups;
    for (const std::string& entry : names) {
        BackupName parsed;
        if (ParseBackupName(entry, base, &parsed)) backups.push_back(std::move(parsed));
    }
    if (backups.size() <= static_cast<std::size_t>(kBackupsKept)) return;
    // Newest first: by the time in the name, then by the suffix.
    std::sort(backups.begin(), backups.end(), [](const BackupName& a, const BackupName& b) {
        return a.stamp != b.stamp ? a.stamp > b.stamp : a.number > b.number;
    });
    for (std::size_t i = kBackupsKept; i < backups.size(); ++i) {
        const std::string path = folder + "/" + backups[i].name;
        struct stat info {};
        if (files.Lstat(path, &info) != 0 || !S_ISREG(info.st_mode)) continue;
        files.Unlink(path);
    }
}

}  // namespace

std::string KeepBackupCopy(ArchiveFileSystem& files, int fd, const std::string& name) {
    struct stat original {};
    if (files.Fstat(fd, &original) != 0) return {};
    const std::string stamp = files.LocalTimeStamp();
    std::string backupName;
    int backupFd = -1;
    for (int attempt = 1; attempt <= kBackupNameAttempts && backupFd < 0; ++attempt) {
        // Piece by piece: MinGW's GCC warns falsely on the one-line sum.
        backupName = name + "." + stamp;
        if (attempt > 1) {
            backupName += '-';
            backupName += std::to_string(attempt);
        }
        backupName += kBackupEnd;
        backupFd = files.Open(backupName, O_WRONLY | O_CREAT | O_EXCL, S_IRUSR | S_IWUSR);
        if (backupFd < 0 && errno != EEXIST) return {};
    }
    if (backupFd < 0) return {};
    ArchiveFd backup(files, backupFd);
    const auto giveUp = [&] {
        const int error = errno;
        backup.Close();
        files.Unlink(backupName);
        errno = error;
        return std::string();
    };
    if (!CopyTail(files, fd, backup.Get(), 0)) return giveUp();
    // Readable by whoever could read the archive; failing that, by its owner only.
    files.Fchmod(backup.Get(), original.st_mode & 0777);
    if (files.Fsync(backup.Get()) != 0) return giveUp();
    if (!backup.Close()) {
        const int error = errno;
        files.Unlink(backupName);
        errno = error;
        return {};
    }
    // The backup's name must be on disk too before the archive changes.
    if (!SyncFolder(files, FolderOf(name))) {
        const int error = errno;
        files.Unlink(backupName);
        errno = error;
        return {};
    }
    RemoveOldBackups(files, name);
    return backupName;
}
