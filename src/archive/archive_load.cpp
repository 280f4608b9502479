/*
 * Reads an archive file into an image, telling a file that could not be read from one whose
 * content is not valid.
 */
#include "archive/archive_load.h"

#include <fcntl.h>

#include <array>
#include <cstdint>

LoadOutcome ReadArchiveImage(ArchiveFileSystem& files, const ArchiveFd& fd, ArchiveImage* image) {
    // Read whole; bytes after the image are no part of it.
    std::array<std::uint8_t, kArchiveFileSize> bytes{};
    const ssize_t got =
        fd.IsOpen() ? ReadFully(files, fd.Get(), bytes.data(), bytes.size(), 0) : ssize_t{-1};
    // Must precede the cast below, which would turn -1 into a huge size.
    if (got < 0) return LoadOutcome::CannotOpen;
    if (!image->Load({bytes.data(), static_cast<std::size_t>(got)})) return LoadOutcome::Damaged;
    return LoadOutcome::Loaded;
}

LoadOutcome LoadArchiveFile(ArchiveFileSystem& files, const std::string& name,
                            ArchiveImage* image) {
    ArchiveFd fd(files, -1);
    // The result is not needed: without an open descriptor, ReadArchiveImage reports CannotOpen.
    OpenArchiveFile(files, name, O_RDONLY, 0, ArchiveLock::None, fd);
    return ReadArchiveImage(files, fd, image);
}
