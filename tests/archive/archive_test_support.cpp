/*
 * Gives the archive tests real files, folders and a competing process, so that the code under test
 * meets the operating system itself. File contents travel as byte vectors between the read and
 * write helpers and an ArchiveImage, and what cannot be read, written or loaded ends in an
 * exception. A LockHolder forks a child that takes the file lock and answers over a pipe before
 * the constructor returns; killing the child drops the lock.
 */
#include "archive_test_support.h"

// Only the file contents build on Windows: the rest makes folders, other
// processes, FIFOs and sockets with POSIX calls, and the tests that use it
// run on Linux only.
#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace archive_test {

#ifndef _WIN32
TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    // mkdtemp overwrites the six X in place, so the pattern must be a writable string. An empty
    // TMPDIR counts as unset.
    std::string pattern =
        std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/orbi3-archive-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    // Folders a test made read-only must be writable again to be removed.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(path_, ignored)) {
        if (entry.is_directory(ignored)) {
            std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ignored);
        }
    }
    // The loop reaches what lies inside the folder but not the folder itself, whose own write
    // permission is needed to remove its entries.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> TempDir::Names() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

void WriteFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // A failed open also leaves the stream in a failed state, so this check covers both.
    if (!out) throw std::runtime_error("cannot write " + path);
}

Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool FileExists(const std::string& path) {
    // lstat does not follow links, so a dangling symbolic link counts as existing.
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

#endif

Bytes NeverFilledFile() { return Bytes(kArchiveFileSize, 0xFF); }

Bytes FileOf(const ArchiveImage& image) {
    const auto bytes = image.Bytes();
    return Bytes(bytes.begin(), bytes.end());
}

ArchiveImage ImageOf(const Bytes& file) {
    ArchiveImage image;
    if (!image.Load(file)) throw std::runtime_error("not an archive file");
    return image;
}

bool IsTemporaryName(const std::string& path) {
    const std::string name = std::filesystem::path(path).filename().string();
    // The length check rejects a bare .tmp, which would pass both other tests.
    return name.size() > 4 && name.front() == '.' && name.ends_with(".tmp");
}

#ifndef _WIN32
LockHolder::LockHolder(const std::string& path) {
    int ready[2];
    if (::pipe(ready) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
        // Only async-signal-safe calls between fork and the end.
        ::close(ready[0]);
        const int fd = ::open(path.c_str(), O_RDONLY);
        // LOCK_NB makes the child answer n at once when the lock is taken elsewhere, instead of
        // leaving the parent waiting in read.
        const char ok = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 'y' : 'n';
        if (::write(ready[1], &ok, 1) != 1) ::_exit(1);
        for (;;) ::pause();
    }
    ::close(ready[1]);
    char answer = 'n';
    // Blocks until the child has answered; if it dies first, read returns 0 and holding_ stays
    // false.
    if (pid_ > 0 && ::read(ready[0], &answer, 1) == 1) holding_ = answer == 'y';
    ::close(ready[0]);
}

LockHolder::~LockHolder() { Kill(); }

bool LockHolder::Kill() {
    if (pid_ <= 0) return false;
    ::kill(pid_, SIGKILL);
    int status = 0;
    const bool reaped = ::waitpid(pid_, &status, 0) == pid_;
    // Makes a second Kill, or the destructor after it, return without signalling a process id that
    // may be in use again.
    pid_ = -1;
    holding_ = false;
    return reaped && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

#endif

}  // namespace archive_test
