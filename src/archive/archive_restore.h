#pragma once

#include <filesystem>
#include <functional>

#include "archive/archive_file.h"
#include "archive/archive_result.h"

// The archive file that `copy` would be put back in place of: a "*.dat"
// file's kept copy leads to it; empty for any other name.
std::filesystem::path ArchiveFileToRestore(const std::filesystem::path& copy);

// Puts a kept copy back in place of the archive file it was kept from
// ("NAME.dat" for "NAME.dat.YYYYMMDD-HHMMSS.bak" and "….-N.bak"), whole, as
// the copy holds it. The archive file must exist; it is taken under the
// lock of a read, kept as a copy of its own first (so that a restore can be
// undone by another), and then replaced durably. The copy must be an
// archive file by its content. The result names the archive file
// (fileName), the copy (copyPath) and the archive file's own copy
// (backupPath), with the old copies that keeping it removed (removedCopies).
// `confirm`, when given, is asked once the copy was read and
// before the archive file is touched, with fileName and copyPath set;
// false ends the restore as Declined.
//
// Once restored, when the history beside the file holds records that the
// read which kept the copy brought in (HistoryReadThatKept), `takeOut` is
// asked whether to take them out; yes takes them out, so that a read into
// the wrong file and its restore leave the history as it was. The result's
// historyNote says what came of it.
ArchiveResult RestoreArchiveFromCopy(
    const std::filesystem::path& copy, ArchiveFileSystem& files = SystemFileSystem(),
    const std::function<bool(const ArchiveResult&)>& confirm = {},
    const std::function<bool(const HistoryReadToUndo&)>& takeOut = {});
