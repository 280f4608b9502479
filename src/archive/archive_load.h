#pragma once

#include <string>

#include "archive/archive_file.h"
#include "archive/archive_format.h"

enum class LoadOutcome {
    Loaded,
    CannotOpen,  // the file cannot be opened or read
    Damaged,     // shorter than 8196 bytes, or a NextWriteOffset the file may not hold
};

// Reads an archive file for looking at it: opened for reading only, so that
// a file the user may not change can still be shown, and judged by the same
// rules as the read command. The image is set only when the file loaded.
LoadOutcome LoadArchiveFile(ArchiveFileSystem& files, const std::string& name, ArchiveImage* image);
