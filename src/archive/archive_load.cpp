#include "archive/archive_load.h"

#include <array>
#include <cerrno>
#include <cstdint>

#include "platform/utf8_path.h"

LoadOutcome ReadArchiveImage(ArchiveFileSystem& files, const ArchiveFd& fd, ArchiveImage* image) {
    // Read whole; bytes after the image are no part of it.
    std::array<std::uint8_t, kArchiveFileSize> bytes{};
    const std::int64_t got = fd.IsOpen() ? ReadFully(files, fd.Get(), bytes, 0) : -1;
    if (got < 0) return LoadOutcome::CannotOpen;
    if (!image->Load({bytes.data(), static_cast<std::size_t>(got)})) return LoadOutcome::Damaged;
    return LoadOutcome::Loaded;
}

LoadOutcome LoadArchiveFile(ArchiveFileSystem& files, const std::filesystem::path& name,
                            ArchiveImage* image) {
    ArchiveFd fd(files, kNoFile);
    OpenArchiveFile(files, name, FileAccess::Read, FileCreation::Existing, ArchiveLock::None, fd);
    const LoadOutcome outcome = ReadArchiveImage(files, fd, image);
    // Closed here, so that closing cannot change the errno of a failure.
    const int error = errno;
    fd.Close();
    errno = error;
    return outcome;
}

LoadOutcome LoadArchiveFile(ArchiveFileSystem& files, const std::string& name,
                            ArchiveImage* image) {
    return LoadArchiveFile(files, PathFromUtf8(name), image);
}
