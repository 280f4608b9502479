#include "archive/archive_commands.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "archive/archive_format.h"
#include "archive/archive_load.h"
#include "archive/archive_merge.h"
#include "archive/archive_summary.h"
#include "archive/history_store.h"
#include "archive/history_update.h"
#include "archive/history_years.h"
#include "exchange/exchange_log.h"
#include "platform/exception.h"
#include "platform/fine_timer.h"
#include "platform/utf8_path.h"

namespace {

constexpr std::uint8_t kFunctionArchiveBlock = function_code::kArchiveBlock;
// Address, function and count, 128 data bytes, CRC.
constexpr std::size_t kReplyBufferSize = 133;
constexpr std::size_t kReplyDataOffset = 3;

std::error_code LastError() { return {errno, std::generic_category()}; }

// An archive file that holds at least one valid record needs a backup
// before it is emptied. A file that cannot be read as one (unreadable, too
// short, a NextWriteOffset it may not hold) is no archive and needs none.
// The create command holds the file open for writing only: `reader` gets a
// descriptor of its own to read it through, under the lock that one holds.
bool NeedsBackup(ArchiveFileSystem& files, const std::string& name, ArchiveFd& reader) {
    reader.Reset(files.Open(PathFromUtf8(name), FileAccess::Read, FileCreation::Existing));
    ArchiveImage image;
    if (ReadArchiveImage(files, reader, &image) != LoadOutcome::Loaded) return false;
    return !image.IsNeverFilled() && Summarize(image).valid > 0;
}

// Keeps the file that `file` has open as a copy beside it, its name and
// those of the old copies given up for it in `result`; false with
// result->fileError set when it could not be made.
bool KeepCopy(ArchiveFileSystem& files, FileHandle file, ArchiveResult* result) {
    std::vector<std::filesystem::path> removed;
    result->backupPath =
        Utf8Of(KeepBackupCopy(files, file, PathFromUtf8(result->fileName), {}, &removed));
    if (result->backupPath.empty()) {
        result->fileError = LastError();
        return false;
    }
    for (const std::filesystem::path& copy : removed) {
        result->removedCopies.push_back(Utf8Of(copy));
    }
    return true;
}

// Where the file went, and which old copies went for it.
void NoteKeptCopy(ExchangeObserver* log, const ArchiveResult& result) {
    NoteToObserver(log, BackupText(result.backupPath));
    for (const std::string& copy : result.removedCopies) {
        NoteToObserver(log, RemovedCopyText(copy));
    }
}

// Opens and loads the file for a read into result->image, holding it from
// here to the write-back; the outcome when that failed.
std::optional<ArchiveOutcome> LoadForRead(ArchiveFileSystem& files, ArchiveFd& file,
                                          ArchiveResult* result) {
    const OpenResult opened =
        OpenArchiveFile(files, PathFromUtf8(result->fileName), FileAccess::ReadWrite,
                        FileCreation::Existing, ArchiveLock::Exclusive, file);
    if (opened == OpenResult::Busy) return ArchiveOutcome::Busy;
    const std::error_code openError = LastError();
    switch (ReadArchiveImage(files, file, &result->image)) {
        case LoadOutcome::Loaded:
            return std::nullopt;
        case LoadOutcome::CannotOpen:
            result->fileError = file.IsOpen() ? LastError() : openError;
            return ArchiveOutcome::OpenFailed;
        case LoadOutcome::Damaged:
            // Merging into a file whose offset points anywhere could only
            // make it worse; it is left for the user to look at.
            return ArchiveOutcome::Damaged;
    }
    return std::nullopt;
}

// Asks the device for its blocks, newest first, into the merge until the
// newest stored record turns up or all were read.
ArchiveOutcome ReadBlocks(const ReadRequest& request, ReadListener& listener, ArchiveMerge& merge,
                          ArchiveResult* result) {
    std::array<std::uint8_t, kReplyBufferSize> reply{};
    for (int block = 1; block <= kBlockCount; ++block) {
        if (block > 1 && listener.StopRequested()) return ArchiveOutcome::Stopped;
        listener.BlockAsked(block);
        reply.fill(0);
        const std::uint8_t data[2] = {0, static_cast<std::uint8_t>(block)};
        // Only a whole block from this device is stored: any other reply,
        // however sound its CRC, is repeated as a failed attempt, and the
        // buffer never takes more than a block's reply.
        const std::int32_t code = request.exchange.Request(
            request.deviceIndex, kFunctionArchiveBlock, 2, data, reply,
            ExpectNormalReply(request.deviceIndex, kFunctionArchiveBlock, kBlockBytes));
        if (code != kResultOk) {
            result->exchangeCode = code;
            listener.RequestFailed(code);
            return ArchiveOutcome::ExchangeFailed;
        }
        ++result->blocksRead;
        const std::span<const std::uint8_t, kBlockBytes> blockBytes(reply.data() + kReplyDataOffset,
                                                                    kBlockBytes);
        if (merge.TakeBlock(block, blockBytes)) return ArchiveOutcome::Matched;
    }
    return ArchiveOutcome::Completed;
}

// Keeps a copy of an archive file that holds valid records before the
// create command empties it. False when a copy was needed and could not be
// made.
bool KeepBeforeEmptying(const CreateRequest& request, ArchiveResult* result) {
    ArchiveFileSystem& files = request.files;
    ArchiveFd reader(files, kNoFile);
    if (!NeedsBackup(files, result->fileName, reader)) return true;
    if (!KeepCopy(files, reader.Get(), result)) return false;
    NoteKeptCopy(request.log, *result);
    return true;
}

// The moment of the read, whose date gives the records their years.
LocalDateTime ReadMoment(const ReadRequest& request) {
    SystemClock systemClock;
    return (request.clock != nullptr ? *request.clock : systemClock).Now();
}

// The newest record of a filled file, with its year: the one the history
// beside it gave it when it went in, or else by the rule of a read at
// `today`. Nothing when the file holds no valid record.
std::optional<HistoryRecord> NewestWithYear(const ArchiveImage& image,
                                            const std::filesystem::path& history,
                                            HistoryDate today) {
    const std::vector<HistoryRecord> records = HistoryRecordsOf(image, today);
    if (records.empty()) return std::nullopt;
    HistoryRecord newest = records.back();
    auto opened = HistoryStore::Open(history, HistoryAccess::Look);
    if (!opened) return newest;
    const HistoryResult<HistorySpan> span = opened.value->Span();
    if (span && span.value.last) {
        HistoryRecord kept = *span.value.last;
        kept.year = newest.year;
        if (kept == newest) newest.year = span.value.last->year;
    }
    return newest;
}

// Whether the history beside the file was last read into from another
// device: then a file whose records all went is no file left unread.
bool LastReadFromAnotherDevice(const std::filesystem::path& history, int device) {
    auto opened = HistoryStore::Open(history, HistoryAccess::Look);
    if (!opened) return false;
    const HistoryResult<std::vector<HistoryRead>> reads = opened.value->Reads();
    if (!reads) return false;
    for (auto read = reads.value.rbegin(); read != reads.value.rend(); ++read) {
        if (read->device != 0) return read->device != device;
    }
    return false;
}

// After a read that replaced every record: when the device's oldest record
// came after the file's newest, the file was not read for longer than the
// device keeps its records, and the records between are gone from it.
void NoteLostStretch(const ReadRequest& request, std::optional<HistoryRecord> fileNewest,
                     HistoryDate today, ArchiveResult* result) {
    if (!fileNewest) return;
    const std::filesystem::path history = HistoryPathFor(PathFromUtf8(result->fileName));
    if (LastReadFromAnotherDevice(history, request.deviceIndex + 1)) return;
    const std::vector<HistoryRecord> device = HistoryRecordsOf(result->image, today);
    if (device.empty() || !(device.front() > *fileNewest)) return;
    result->fileNewest = fileNewest;
    result->deviceOldest = device.front();
}

// The history comes after the archive file, which is on disk by now: a
// history that cannot be opened or written never costs the read its file.
// A ring without a valid record has nothing for it, and makes no history;
// a read that read no block brought nothing new, and is no read to record.
void KeepInHistory(const ReadRequest& request, ArchiveResult& result) {
    if (result.blocksRead == 0 || Summarize(result.image).valid == 0) return;
    const HistoryReadInfo info{request.exchange.PortName, request.deviceIndex + 1,
                               LineDescription(request.exchange.Port()),
                               PathFromUtf8(result.backupPath)};
    result.history =
        AddReadToHistory(PathFromUtf8(result.fileName), result.image, info, ReadMoment(request));
    if (!HistoryNotUpdatedText(*result.history).empty()) {
        NoteToObserver(request.exchange.Observer(), HistoryNotUpdatedText(*result.history));
    }
}

// A command that failed on its file tells the log which file and why,
// beside the box that says it failed.
void NoteFileFailure(ExchangeObserver* log, const ArchiveResult& result) {
    switch (result.outcome) {
        case ArchiveOutcome::OpenFailed:
        case ArchiveOutcome::Damaged:
        case ArchiveOutcome::Busy:
        case ArchiveOutcome::WriteFailed:
        case ArchiveOutcome::BackupFailed:
        case ArchiveOutcome::CreateFailed:
            NoteToObserver(log, ArchiveOutcomeText(result));
            return;
        default:
            return;
    }
}

ArchiveResult ReadIntoFile(const ReadRequest& request) {
    // Each request's pause ends on time, also on a Windows without fine
    // timers.
    const FinePauses finePauses;
    ReadListener unheard;
    ReadListener& listener = request.listener != nullptr ? *request.listener : unheard;
    ArchiveFileSystem& files = request.files;
    ArchiveResult result;
    result.command = ArchiveCommand::Read;
    result.fileName = request.fileName;
    result.deviceIndex = request.deviceIndex;
    result.portName = request.exchange.PortName;

    // Read and written whole; bytes after the image are kept as they are.
    // The file is this command's from the load to the write-back, so that
    // no other read's records are lost in between.
    ArchiveFd file(files, kNoFile);
    if (const auto refused = LoadForRead(files, file, &result)) {
        result.outcome = *refused;
        return result;
    }

    ArchiveImage& image = result.image;
    // Whether replacing every slot would lose something worth a backup.
    const bool heldValidRecords = !image.IsNeverFilled() && Summarize(image).valid > 0;
    ArchiveMerge merge(image);
    listener.ReadingStarts(kBlockCount);
    try {
        result.outcome = ReadBlocks(request, listener, merge, &result);
    } catch (const Exception& e) {
        // A port that fails under a request (the cable pulled, the adapter
        // gone) ends the read as a failed request does: the blocks read so
        // far are written back before the front end shows the exception,
        // since the device may overwrite them before the next read.
        result.outcome = ArchiveOutcome::PortLost;
        result.portFailure = std::current_exception();
        result.portFailureText = e.Message();
    }

    // All 64 blocks without the newest stored record: the append takes
    // every slot, so the records of the file (another device's, newer than
    // the device's archive, or older than its oldest) would be gone. They
    // are kept first.
    const bool replacesEveryRecord =
        result.outcome == ArchiveOutcome::Completed && !merge.WasNeverFilled() && heldValidRecords;
    std::optional<HistoryRecord> fileNewest;
    const LocalDateTime moment = ReadMoment(request);
    const HistoryDate today{moment.year, moment.month, moment.day};
    if (replacesEveryRecord) {
        if (!KeepCopy(files, file.Get(), &result)) {
            result.outcome = ArchiveOutcome::BackupFailed;
            return result;
        }
        fileNewest = NewestWithYear(image, HistoryPathFor(PathFromUtf8(result.fileName)), today);
    }
    // A read cut short has not found where the device's records meet the
    // file's: appending what it staged would leave a gap before them.
    if (result.outcome != ArchiveOutcome::ExchangeFailed &&
        result.outcome != ArchiveOutcome::PortLost && result.outcome != ArchiveOutcome::Stopped) {
        merge.AppendStaged();
    }
    if (replacesEveryRecord) {
        NoteLostStretch(request, fileNewest, today, &result);
        NoteToObserver(request.exchange.Observer(), ReplacedArchiveText(result));
        NoteKeptCopy(request.exchange.Observer(), result);
    }
    result.appended = merge.Appended();
    result.newestAppendedSlot = merge.NewestAppendedSlot();
    result.appendedSlots = merge.TakenSlots();
    if (result.outcome == ArchiveOutcome::PortLost) {
        NoteToObserver(request.exchange.Observer(), ReadCutShortText(result));
    }

    const auto content = image.Bytes();
    if (!ReplaceFileContent(files, file, PathFromUtf8(result.fileName), content,
                            TailPolicy::Keep)) {
        result.fileError = LastError();
        result.outcome = ArchiveOutcome::WriteFailed;
        return result;
    }
    KeepInHistory(request, result);
    return result;
}

ArchiveResult MakeArchiveFile(const CreateRequest& request) {
    ArchiveFileSystem& files = request.files;
    ArchiveResult result;
    result.command = ArchiveCommand::Create;
    result.fileName = request.fileName;
    const std::filesystem::path name = PathFromUtf8(result.fileName);

    // The file counts as existing when it can be opened for update; a file
    // that cannot (read-only, no regular file) is not asked about and fails
    // below. One that another command holds is refused before the question.
    {
        ArchiveFd existing(files, kNoFile);
        const OpenResult probe =
            OpenArchiveFile(files, name, FileAccess::ReadWrite, FileCreation::Existing,
                            ArchiveLock::Exclusive, existing);
        if (probe == OpenResult::Busy) {
            result.outcome = ArchiveOutcome::Busy;
            return result;
        }
        if (probe == OpenResult::Opened) {
            existing.Close();
            if (!request.confirmReplace) {
                result.outcome = ArchiveOutcome::Exists;
                return result;
            }
            if (!request.confirmReplace()) {
                result.outcome = ArchiveOutcome::Declined;
                return result;
            }
        }
    }

    // Opening for writing, without cutting the file yet, proves that it may
    // be created or rewritten before anything is changed. The file is held
    // from here to the end of the write.
    bool createdHere = false;
    ArchiveFd file(files, kNoFile);
    OpenResult opened = OpenArchiveFile(files, name, FileAccess::Write, FileCreation::New,
                                        ArchiveLock::Exclusive, file);
    if (opened == OpenResult::Opened) {
        createdHere = true;
    } else if (opened == OpenResult::Failed && errno == EEXIST) {
        opened = OpenArchiveFile(files, name, FileAccess::Write, FileCreation::NewOrExisting,
                                 ArchiveLock::Exclusive, file);
    }
    if (opened == OpenResult::Busy) {
        // Also a file made just now: the command that holds it uses it.
        result.outcome = ArchiveOutcome::Busy;
        return result;
    }
    if (!file.IsOpen()) {
        result.fileError = LastError();
        result.outcome = ArchiveOutcome::CreateFailed;
        return result;
    }

    // An archive that holds records is kept before it is emptied: the
    // window's question defaults to Yes, so two presses of Enter would
    // erase it.
    if (!createdHere && !KeepBeforeEmptying(request, &result)) {
        result.outcome = ArchiveOutcome::BackupFailed;
        return result;
    }

    const auto content = ArchiveImage::NeverFilled().Bytes();
    if (!ReplaceFileContent(files, file, name, content, TailPolicy::Drop)) {
        result.fileError = LastError();
        // A file that this command brought into being is not left behind half made.
        if (createdHere) files.Remove(name);
        result.outcome = ArchiveOutcome::WriteFailed;
        return result;
    }
    result.outcome = ArchiveOutcome::Created;
    return result;
}

}  // namespace

ArchiveResult ReadArchive(const ReadRequest& request) {
    ArchiveResult result = ReadIntoFile(request);
    NoteFileFailure(request.exchange.Observer(), result);
    return result;
}

ArchiveResult CreateArchive(const CreateRequest& request) {
    ArchiveResult result = MakeArchiveFile(request);
    NoteFileFailure(request.log, result);
    return result;
}
