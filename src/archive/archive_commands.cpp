#include "archive/archive_commands.h"

#include <fcntl.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <optional>

#include "archive/archive_format.h"
#include "archive/archive_load.h"
#include "archive/archive_merge.h"
#include "archive/archive_summary.h"
#include "exchange/exchange_observer.h"

namespace {

const char* const kWrongNameText = "Неверно задано имя файла";

const char* const kReadingText = "Идет чтение архива";
const char* const kReadDoneText = "Закончено чтение архива";

const char* const kCreateTitle = "Создание файла архива";
const char* const kCreateNameCaption = "задание имени файла";
const char* const kCreateCaption = "Создание файла";
const char* const kExistsQuestion = "Файл с таким именем существует.\nСоздать его заново?";
const char* const kCannotCreateText = "Файл архива не удается создать";
const char* const kCreatedText = "Создан файл архива ";
const char* const kCreatedCaption = "Подтверждение";

const char* const kBusyText = "Файл архива занят другой программой";

const char* const kCannotWriteText = "Файл архива не удается записать";
const char* const kErrorCaption = "Ошибка";

constexpr std::uint8_t kFunctionArchiveBlock = function_code::kArchiveBlock;
// Address, function and count, 128 data bytes, CRC.
constexpr std::size_t kReplyBufferSize = 133;
constexpr std::size_t kReplyDataOffset = 3;

// The extension runs from the last dot of the name part to its end.
std::string ExtensionOf(const std::string& name) {
    const auto slash = name.rfind('/');
    const auto nameStart = slash == std::string::npos ? 0 : slash + 1;
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || dot < nameStart) return {};
    return name.substr(dot);
}

void ReportWriteFailure(MessageBoxes& messages) {
    messages.Show(kCannotWriteText, kErrorCaption, MessageIcon::Error, MessageButtons::Ok);
}

// Another command holds the file from its load to its write-back; waiting
// for it would leave the user in front of a window that does not answer.
void ReportBusy(MessageBoxes& messages, const std::string& caption) {
    messages.Show(kBusyText, caption, MessageIcon::Warning, MessageButtons::Ok);
}

// An archive file that holds at least one valid record needs a backup
// before it is emptied. A file that cannot be read as one (unreadable, too
// short, a NextWriteOffset it may not hold) is no archive and needs none.
// The create command holds the file open for writing only: `reader` gets a
// descriptor of its own to read it through, under the lock that one holds.
bool NeedsBackup(ArchiveFileSystem& files, const std::string& name, ArchiveFd& reader) {
    reader.Reset(files.Open(name, O_RDONLY, 0));
    ArchiveImage image;
    if (ReadArchiveImage(files, reader, &image) != LoadOutcome::Loaded) return false;
    return !image.IsNeverFilled() && Summarize(image).valid > 0;
}

}  // namespace

bool ChooseArchiveFile(ArchiveCommandContext& context, const std::string& title,
                       const std::string& caption) {
    const std::string defaultExt = context.dialog.DefaultExt();
    for (;;) {
        std::optional<std::string> chosen = context.dialog.Execute(title);
        if (!chosen) return false;
        context.fileName = *chosen;
        context.fileExt = ExtensionOf(context.fileName);
        if (context.fileExt == defaultExt) return true;
        if (context.fileExt.empty()) {
            context.fileName += defaultExt;
            return true;
        }
        context.messages.Show(kWrongNameText, caption, MessageIcon::Warning, MessageButtons::Ok);
    }
}

namespace {

// Opens and loads the file for a read, holding it from here to the
// write-back; nothing when that failed, and was reported.
std::optional<ReadOutcome> LoadForRead(ArchiveCommandContext& context, const std::string& name,
                                       ArchiveFd& file, ArchiveImage* image) {
    ArchiveFileSystem& files = context.files;
    if (OpenArchiveFile(files, name, O_RDWR, 0, ArchiveLock::Exclusive, file) == OpenResult::Busy) {
        ReportBusy(context.messages, kArchiveOpenTitle);
        return ReadOutcome::Busy;
    }
    switch (ReadArchiveImage(files, file, image)) {
        case LoadOutcome::Loaded:
            return std::nullopt;
        case LoadOutcome::CannotOpen:
            context.messages.ShowMessage(kArchiveCannotOpenText);
            return ReadOutcome::OpenFailed;
        case LoadOutcome::Damaged:
            // Merging into a file whose offset points anywhere could only
            // make it worse; it is left for the user to look at.
            context.messages.Show(kArchiveDamagedText, kArchiveOpenTitle, MessageIcon::Warning,
                                  MessageButtons::Ok);
            return ReadOutcome::Damaged;
    }
    return std::nullopt;
}

// Asks the device for its blocks, newest first, into the merge until the
// newest stored record turns up or all were read. `failedCode` gets the
// result of a request that failed, which was reported.
ReadOutcome ReadBlocks(ArchiveCommandContext& context, ArchiveMerge& merge,
                       std::int32_t* failedCode) {
    std::array<std::uint8_t, kReplyBufferSize> reply{};
    for (int block = 1; block <= kBlockCount; ++block) {
        context.view.StepProgress();
        reply.fill(0);
        const std::uint8_t data[2] = {0, static_cast<std::uint8_t>(block)};
        // Only a whole block from this device is stored: any other reply,
        // however sound its CRC, is repeated as a failed attempt, and the
        // buffer never takes more than a block's reply.
        const std::int32_t code = context.exchange.Request(
            context.deviceIndex, kFunctionArchiveBlock, 2, data, reply,
            ExpectNormalReply(context.deviceIndex, kFunctionArchiveBlock, kBlockBytes));
        if (code != kResultOk) {
            context.exchange.ShowExchangeError(context.deviceIndex, code);
            *failedCode = code;
            return ReadOutcome::ExchangeFailed;
        }
        const std::span<const std::uint8_t, kBlockBytes> blockBytes(reply.data() + kReplyDataOffset,
                                                                    kBlockBytes);
        if (merge.TakeBlock(block, blockBytes)) return ReadOutcome::Matched;
    }
    return ReadOutcome::Completed;
}

// Keeps a copy of an archive file that holds valid records before the
// create command empties it. False when a copy was needed and could not be
// made, which was reported.
bool KeepBeforeEmptying(ArchiveCommandContext& context, const std::string& name,
                        CreateReport* report) {
    ArchiveFileSystem& files = context.files;
    ArchiveFd reader(files, -1);
    const bool needed = NeedsBackup(files, name, reader);
    std::string backupPath;
    if (needed) backupPath = KeepBackupCopy(files, reader.Get(), name);
    reader.Close();
    if (needed && backupPath.empty()) {
        context.messages.Show(kCreateBackupFailedText, kCreateCaption, MessageIcon::Error,
                              MessageButtons::Ok);
        return false;
    }
    if (!backupPath.empty()) {
        NoteToObserver(context.exchange.Observer(), BackupText(backupPath));
        if (report != nullptr) report->backupPath = backupPath;
    }
    return true;
}

}  // namespace

ReadOutcome ReadArchiveCommand(ArchiveCommandContext& context, ReadReport* report) {
    if (!ChooseArchiveFile(context, kArchiveOpenTitle, kArchiveOpenTitle)) {
        return ReadOutcome::Cancelled;
    }
    const std::string name = context.fileName;
    ArchiveFileSystem& files = context.files;

    // Read and written whole; bytes after the image are kept as they are.
    // The file is this command's from the load to the write-back, so that
    // no other read's records are lost in between.
    ArchiveFd file(files, -1);
    ArchiveImage image;
    if (const auto refused = LoadForRead(context, name, file, &image)) return *refused;

    // Whether replacing every slot would lose something worth a backup.
    const bool heldValidRecords = !image.IsNeverFilled() && Summarize(image).valid > 0;
    ArchiveMerge merge(image);
    context.view.ShowStatus(kReadingText);
    context.view.StartProgress(kBlockCount);
    std::int32_t failedCode = kResultOk;
    ReadOutcome outcome = ReadBlocks(context, merge, &failedCode);

    // All 64 blocks without the newest stored record: the append takes
    // every slot, so the records of the file (another device's, or newer
    // than the device's archive) would be gone. They are kept first.
    std::string backupPath;
    if (outcome == ReadOutcome::Completed && !merge.WasNeverFilled() && heldValidRecords) {
        backupPath = KeepBackupCopy(files, file.Get(), name);
        if (backupPath.empty()) {
            if (report != nullptr) *report = {name, image, 0, -1, 0, {}, failedCode};
            context.view.HideProgress();
            context.view.HideStatus();
            context.messages.Show(kReadBackupFailedText, kArchiveOpenTitle, MessageIcon::Error,
                                  MessageButtons::Ok);
            return ReadOutcome::BackupFailed;
        }
        NoteToObserver(context.exchange.Observer(), BackupText(backupPath));
    }
    if (outcome != ReadOutcome::ExchangeFailed) merge.AppendStaged();
    if (report != nullptr) {
        *report = {
            name,       image,     merge.Appended(), merge.NewestAppendedSlot(), merge.TakenSlots(),
            backupPath, failedCode};
    }

    context.view.HideProgress();
    context.view.SetStatusText(kReadDoneText);
    // On disk before the final box: a program that is killed, or a laptop
    // that sleeps, while the box is up must not lose the read.
    const auto content = image.Bytes();
    const bool written = ReplaceFileContent(files, file, name, content, TailPolicy::Keep);
    context.messages.ShowMessage(kReadDoneText);
    if (!written) {
        ReportWriteFailure(context.messages);
        outcome = ReadOutcome::WriteFailed;
    }
    context.view.HideStatus();
    return outcome;
}

CreateOutcome CreateArchiveCommand(ArchiveCommandContext& context, CreateReport* report) {
    if (!ChooseArchiveFile(context, kCreateTitle, kCreateNameCaption)) {
        return CreateOutcome::Cancelled;
    }
    const std::string name = context.fileName;
    ArchiveFileSystem& files = context.files;
    if (report != nullptr) *report = {name, {}};

    // The file counts as existing when it can be opened for update; a file
    // that cannot (read-only, no regular file) is not asked about and fails
    // below. One that another command holds is refused before the question.
    {
        ArchiveFd existing(files, -1);
        const OpenResult probe =
            OpenArchiveFile(files, name, O_RDWR, 0, ArchiveLock::Exclusive, existing);
        if (probe == OpenResult::Busy) {
            ReportBusy(context.messages, kCreateCaption);
            return CreateOutcome::Busy;
        }
        if (probe == OpenResult::Opened) {
            existing.Close();
            const MessageResult answer = context.messages.Show(
                kExistsQuestion, kCreateCaption, MessageIcon::Question, MessageButtons::YesNo);
            if (answer != MessageResult::Yes) return CreateOutcome::Declined;
        }
    }

    // Opening for writing, without cutting the file yet, proves that it may
    // be created or rewritten before anything is changed. The file is held
    // from here to the end of the write.
    bool createdHere = false;
    ArchiveFd file(files, -1);
    OpenResult opened = OpenArchiveFile(files, name, O_WRONLY | O_CREAT | O_EXCL, 0666,
                                        ArchiveLock::Exclusive, file);
    if (opened == OpenResult::Opened) {
        createdHere = true;
    } else if (opened == OpenResult::Failed && errno == EEXIST) {
        opened =
            OpenArchiveFile(files, name, O_WRONLY | O_CREAT, 0666, ArchiveLock::Exclusive, file);
    }
    if (opened == OpenResult::Busy) {
        // Also a file made just now: the command that holds it uses it.
        ReportBusy(context.messages, kCreateCaption);
        return CreateOutcome::Busy;
    }
    if (!file.IsOpen()) {
        context.messages.Show(kCannotCreateText, kCreateCaption, MessageIcon::Warning,
                              MessageButtons::Ok);
        return CreateOutcome::CreateFailed;
    }

    // An archive that holds records is kept before it is emptied: the
    // question defaults to Yes, so two presses of Enter would erase it.
    if (!createdHere && !KeepBeforeEmptying(context, name, report)) {
        return CreateOutcome::BackupFailed;
    }

    const auto content = ArchiveImage::NeverFilled().Bytes();
    if (!ReplaceFileContent(files, file, name, content, TailPolicy::Drop)) {
        // A file that this command brought into being is not left behind half made.
        if (createdHere) files.Unlink(name);
        ReportWriteFailure(context.messages);
        return CreateOutcome::WriteFailed;
    }
    context.messages.Show(kCreatedText + name, kCreatedCaption, MessageIcon::Information,
                          MessageButtons::Ok);
    return CreateOutcome::Created;
}
