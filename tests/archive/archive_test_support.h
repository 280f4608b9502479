#pragma once

// Shared helpers of the archive tests: a temporary folder, whole-file
// reads and writes, and a lock held by another process. The file system that
// fails on request is in support/failing_file_system.h, the things that are
// no regular file in support/file_nodes.h.

#include <sys/types.h>

#include <cerrno>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "archive/archive_file.h"
#include "archive/archive_format.h"
#include "support/failing_file_system.h"
#ifndef _WIN32
#include "support/file_nodes.h"
#endif

namespace archive_test {

using Bytes = std::vector<std::uint8_t>;

// A fresh folder, removed with everything in it at the end of the test.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    // The names in the folder, sorted.
    std::vector<std::string> Names() const;

  private:
    std::string path_;
};

void WriteFile(const std::string& path, const Bytes& bytes);
Bytes ReadFile(const std::string& path);
bool FileExists(const std::string& path);

Bytes NeverFilledFile();
// The file bytes of an image.
Bytes FileOf(const ArchiveImage& image);
// The image held in file bytes (the first 8196 of them).
ArchiveImage ImageOf(const Bytes& file);

// True for the hidden copy that a durable replacement writes beside a file.
bool IsTemporaryName(const std::string& path);

// Another process that holds the archive file's lock, as a second instance
// of the program would, until it is killed.
class LockHolder {
  public:
    // Returns once the child holds the lock; Holding() tells whether it does.
    explicit LockHolder(const std::string& path);
    ~LockHolder();
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

    bool Holding() const { return holding_; }
    // SIGKILL, as a crash would end it; true once it is gone so.
    bool Kill();

  private:
    pid_t pid_ = -1;
    bool holding_ = false;
};

}  // namespace archive_test
