#pragma once

#include <filesystem>
#include <string>

#include "archive/archive_file.h"
#include "archive/archive_format.h"

enum class LoadOutcome {
    Loaded,
    CannotOpen,  // the file cannot be opened or read; errno tells why
    Damaged,     // shorter than 8196 bytes, or a NextWriteOffset the file may not hold
};

// Reads the archive file that `fd` has open (CannotOpen when it has none)
// and judges it by the rules of the read command. The image is set only
// when the file loaded.
LoadOutcome ReadArchiveImage(ArchiveFileSystem& files, const ArchiveFd& fd, ArchiveImage* image);

// Reads an archive file for looking at it, whatever its name ends with (a
// kept copy "….dat.YYYYMMDD-HHMMSS.bak" too): judged by its content alone,
// as the read judges it. Opened for reading only, so that
// a file the user may not change can still be shown, and unlocked, since a
// write-back replaces the file whole by a rename and so is seen before or
// after, never half done. Only a regular file is opened (OpenArchiveFile).
LoadOutcome LoadArchiveFile(ArchiveFileSystem& files, const std::filesystem::path& name,
                            ArchiveImage* image);
// The same for a name in UTF-8.
LoadOutcome LoadArchiveFile(ArchiveFileSystem& files, const std::string& name, ArchiveImage* image);
