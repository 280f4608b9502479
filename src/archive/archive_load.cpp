#include "archive/archive_load.h"

#include <fcntl.h>

#include <array>
#include <cstdint>

LoadOutcome LoadArchiveFile(ArchiveFileSystem& files, const std::string& name,
                            ArchiveImage* image) {
    ArchiveFd fd(files, files.Open(name, O_RDONLY, 0));
    std::array<std::uint8_t, kArchiveFileSize> bytes{};
    const ssize_t got =
        fd.IsOpen() ? ReadFully(files, fd.Get(), bytes.data(), bytes.size(), 0) : ssize_t{-1};
    if (got < 0) return LoadOutcome::CannotOpen;
    ArchiveImage loaded;
    if (!loaded.Load({bytes.data(), static_cast<std::size_t>(got)})) return LoadOutcome::Damaged;
    *image = loaded;
    return LoadOutcome::Loaded;
}
