/*
 * Puts a kept copy's bytes back over the archive file it came from, as a chain of steps that each
 * return early with their own outcome. The copy is read whole into memory and checked as an image
 * first, so a bad copy or a declined question ends the command before the archive file is opened.
 * That file is then locked, its present content kept as a new copy, and only then overwritten.
 * Taking the undone read out of the history comes last and cannot change the outcome.
 */
#include "archive/archive_restore.h"

#include <cerrno>
#include <cstdint>
#include <vector>

#include "archive/archive_name.h"
#include "platform/utf8_path.h"

namespace {

// errno lasts only until another call changes it, so each failure branch below takes it as its
// first step.
std::error_code LastError() { return {errno, std::generic_category()}; }

// The copy's bytes, whole; false with errno set when it cannot be read.
bool ReadCopy(ArchiveFileSystem& files, const std::filesystem::path& copy,
              std::vector<std::uint8_t>* bytes) {
    ArchiveFd fd(files, kNoFile);
    if (OpenArchiveFile(files, copy, FileAccess::Read, FileCreation::Existing, ArchiveLock::None,
                        fd) != OpenResult::Opened) {
        return false;
    }
    FileInfo info;
    if (!files.Describe(fd.Get(), &info)) return false;
    // One byte more than the size shows a file that grew meanwhile.
    bytes->resize(static_cast<std::size_t>(info.size) + 1);
    std::int64_t got = 0;
    // A buffer left partly unfilled ends the loop. A 100-byte file gets 101 bytes of room, 100
    // arrive, and the loop stops. If the file grew and all 101 arrive, the buffer doubles to 202
    // and reading goes on from offset 101.
    for (;;) {
        const std::int64_t n =
            ReadFully(files, fd.Get(), std::span(*bytes).subspan(static_cast<std::size_t>(got)),
                      static_cast<std::uint64_t>(got));
        if (n < 0) return false;
        got += n;
        if (static_cast<std::size_t>(got) < bytes->size()) break;
        bytes->resize(bytes->size() * 2);
    }
    // Cuts off the spare room, so that the size of the vector is the size of the copy.
    bytes->resize(static_cast<std::size_t>(got));
    return fd.Close();
}

}  // namespace

std::filesystem::path ArchiveFileToRestore(const std::filesystem::path& copy) {
    // Only a copy that this program keeps leads back to an archive file.
    std::filesystem::path archive = ArchiveFileOfCopy(copy);
    // The extension is compared exactly, case included, so a copy of "NAME.DAT" leads nowhere.
    if (archive.empty() || ExtensionOf(Utf8Of(archive)) != kArchiveExt) return {};
    return archive;
}

ArchiveResult RestoreArchiveFromCopy(const std::filesystem::path& copy, ArchiveFileSystem& files,
                                     const std::function<bool(const ArchiveResult&)>& confirm,
                                     const std::function<bool(const HistoryReadToUndo&)>& takeOut) {
    ArchiveResult result;
    result.command = ArchiveCommand::Restore;
    result.copyPath = Utf8Of(copy);

    const std::filesystem::path archive = ArchiveFileToRestore(copy);
    if (archive.empty()) {
        result.fileName = Utf8Of(ArchiveFileOfCopy(copy));
        result.outcome = ArchiveOutcome::NotACopy;
        return result;
    }
    result.fileName = Utf8Of(archive);

    std::vector<std::uint8_t> content;
    if (!ReadCopy(files, copy, &content)) {
        result.fileError = LastError();
        result.outcome = ArchiveOutcome::CopyFailed;
        return result;
    }
    // The image serves only as a check of the content; what is written back later is the raw
    // bytes.
    ArchiveImage image;
    if (!image.Load(content)) {
        // fileError stays empty here, and ArchiveFailureText relies on that to call the copy
        // damaged instead of impossible to open.
        result.outcome = ArchiveOutcome::CopyFailed;
        return result;
    }

    // An empty confirm means going on without a question.
    if (confirm && !confirm(result)) {
        result.outcome = ArchiveOutcome::Declined;
        return result;
    }

    // As a read holds it: no other command writes the file in between.
    ArchiveFd file(files, kNoFile);
    switch (OpenArchiveFile(files, archive, FileAccess::ReadWrite, FileCreation::Existing,
                            ArchiveLock::Exclusive, file)) {
        case OpenResult::Opened:
            break;
        case OpenResult::Busy:
            result.outcome = ArchiveOutcome::Busy;
            return result;
        case OpenResult::Failed:
            result.fileError = LastError();
            result.outcome = ArchiveOutcome::OpenFailed;
            return result;
    }
    // The copy put back stays, however old: the result names it.
    std::vector<std::filesystem::path> removed;
    const std::filesystem::path kept = KeepBackupCopy(files, file.Get(), archive, copy, &removed);
    if (kept.empty()) {
        result.fileError = LastError();
        result.outcome = ArchiveOutcome::BackupFailed;
        return result;
    }
    // Set before the write, so that a WriteFailed result still names the place where the former
    // content is kept.
    result.backupPath = Utf8Of(kept);
    for (const std::filesystem::path& old : removed) result.removedCopies.push_back(Utf8Of(old));
    if (!ReplaceFileContent(files, file, archive, content, TailPolicy::Drop)) {
        result.fileError = LastError();
        result.outcome = ArchiveOutcome::WriteFailed;
        return result;
    }
    result.outcome = ArchiveOutcome::Restored;
    // Without takeOut the history is not looked at and historyNote stays empty.
    if (takeOut) {
        if (const auto read = HistoryReadThatKept(archive, copy); read && takeOut(*read)) {
            result.historyNote = TakeReadOutOfHistory(archive, *read);
        }
    }
    return result;
}
