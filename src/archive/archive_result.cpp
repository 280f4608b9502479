/*
 * Turns the value an archive command leaves behind into Russian text: a short failure phrase, a
 * full sentence naming the file, and the boxes that end the command. The outcome picks the words,
 * while command, fileError, backupPath and the slot fields split cases that share an outcome.
 * Longer texts are built from shorter ones: ArchiveOutcomeText puts the reason for a full
 * replacement or an early stop before the record count, and for failures extends
 * ArchiveFailureText with the file and the system's reason. Nothing here keeps state or changes
 * the result.
 */
#include "archive/archive_result.h"

#include <algorithm>

#include "archive/archive_merge.h"
#include "archive/archive_summary.h"
#include "archive/file_error_text.h"
#include "archive/history_dates.h"
#include "archive/history_text.h"
#include "exchange/comportclass.h"

namespace {

const char* const kBusyText = "Файл архива занят другой программой";
const char* const kCannotWriteText = "Файл архива не удается записать";
const char* const kWriteErrorCaption = "Ошибка";
const char* const kCannotCreateText = "Файл архива не удается создать";
const char* const kCreatedText = "Создан файл архива ";
const char* const kCreatedCaption = "Подтверждение";
// Short forms, for a line that names the file besides.
const char* const kBackupFailedText = "Копию файла архива не удается записать, файл не изменен";
const char* const kExistsText = "Файл с таким именем существует";
const char* const kDeclinedText = "Файл архива не создан заново";
const char* const kStoppedText = "Чтение архива остановлено";
const char* const kRestoreDeclinedText = "Файл архива не восстановлен из копии";
const char* const kNotACopyText =
    "Файл не является копией файла архива (ИМЯ.dat.ГГГГММДД-ЧЧММСС.bak)";
const char* const kCopyCannotOpenText = "Копию файла архива не удается открыть";
const char* const kCopyDamagedText = "Копия файла архива повреждена";

// Makes a message written for a box fit a status line: each line break becomes one space, so the
// length stays the same.
std::string OneLine(std::string text) {
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
}

}  // namespace

// Reads that ended early count too, because they write back the blocks they got. WriteFailed falls
// to the default, although a write was tried.
bool WroteArchiveFile(const ArchiveResult& result) {
    switch (result.outcome) {
        case ArchiveOutcome::Completed:
        case ArchiveOutcome::Matched:
        case ArchiveOutcome::Stopped:
        case ArchiveOutcome::ExchangeFailed:
        case ArchiveOutcome::PortLost:
        case ArchiveOutcome::Created:
        case ArchiveOutcome::Restored:
            return true;
        default:
            return false;
    }
}

std::string ArchiveFailureText(const ArchiveResult& result) {
    // Every outcome is named and there is no default, so a compiler that checks switches over
    // enums can point out one added later.
    switch (result.outcome) {
        case ArchiveOutcome::Cancelled:
        case ArchiveOutcome::Completed:
        case ArchiveOutcome::Matched:
        case ArchiveOutcome::Created:
        case ArchiveOutcome::Restored:
            return {};
        case ArchiveOutcome::Stopped:
            return kStoppedText;
        case ArchiveOutcome::ExchangeFailed:
            return OneLine(
                ExchangeErrorMessage(result.deviceIndex, result.exchangeCode, result.portName)
                    .text);
        case ArchiveOutcome::PortLost:
            return OneLine(result.portFailureText);
        case ArchiveOutcome::OpenFailed:
            return kArchiveCannotOpenText;
        case ArchiveOutcome::Damaged:
            return kArchiveDamagedText;
        case ArchiveOutcome::Busy:
            return kBusyText;
        case ArchiveOutcome::WriteFailed:
            return kCannotWriteText;
        case ArchiveOutcome::BackupFailed:
            return kBackupFailedText;
        case ArchiveOutcome::Exists:
            return kExistsText;
        case ArchiveOutcome::Declined:
            // Create and restore share this outcome, so the command decides between the two texts.
            return result.command == ArchiveCommand::Restore ? kRestoreDeclinedText : kDeclinedText;
        case ArchiveOutcome::CreateFailed:
            return kCannotCreateText;
        case ArchiveOutcome::NotACopy:
            return kNotACopyText;
        case ArchiveOutcome::CopyFailed:
            // A set fileError means that the system failed the read of the copy; an empty one
            // means that the bytes were read but did not load as an image.
            return result.fileError ? kCopyCannotOpenText : kCopyDamagedText;
    }
    // Reached only by a value outside the enum.
    return {};
}

// All three conditions are needed. A Matched read found the file's newest record and only appended
// to it, and a Completed read without a backupPath had no records to keep, as with a never-filled
// file.
bool ReplacedEveryRecord(const ArchiveResult& result) {
    return result.command == ArchiveCommand::Read && result.outcome == ArchiveOutcome::Completed &&
           !result.backupPath.empty();
}

std::string ReplacedArchiveText(const ArchiveResult& result) {
    // deviceIndex counts from 0, so index 1 is told as device 2.
    const std::string device = std::to_string(result.deviceIndex + 1);
    // The wording about a gap needs both records; with either one absent the text falls back to
    // the one about a different archive.
    if (result.fileNewest && result.deviceOldest) {
        const HistoryDate from = DateOf(*result.fileNewest);
        const HistoryDate to = DateOf(*result.deviceOldest);
        std::string text = "Файл не читался дольше, чем устройство хранит записи: записи с " +
                           HistoryTimeKey(*result.fileNewest) + " по " +
                           HistoryTimeKey(*result.deviceOldest);
        // Records dated as the device stamps them may carry no calendar date.
        if (IsCalendarDate(from) && IsCalendarDate(to)) {
            // Whole calendar days are counted and the time of day is ignored: from 12:00:00 on
            // 15.06.2026 to 08:30:00 on 29.06.2026 gives 14, though slightly less than 14 times 24
            // hours has passed.
            const long days = DayNumber(to) - DayNumber(from);
            // The three words are the Russian forms that go with numbers such as 1, 2 and 5.
            text += " (" + CountOf(static_cast<int>(days), "день", "дня", "дней") + ")";
        }
        return text + " в устройстве уже не сохранились; все записи заменены архивом устройства " +
               device;
    }
    return "В файле был другой архив (другое устройство или более новый файл): все записи "
           "заменены архивом устройства " +
           device;
}

// Stopped is left out on purpose of the test: such a read ended on request, not by a failure.
bool ReadCutShort(const ArchiveResult& result) {
    return result.command == ArchiveCommand::Read &&
           (result.outcome == ArchiveOutcome::ExchangeFailed ||
            result.outcome == ArchiveOutcome::PortLost);
}

// Blocks come in order, so the one that failed is the one after the last delivered. With none read
// the text names block 1, and with 63 read it names block 64.
std::string ReadStopPointText(const ArchiveResult& result) {
    return "прервано на блоке " + std::to_string(result.blocksRead + 1) + " из " +
           std::to_string(kBlockCount) +
           " (прочитано блоков: " + std::to_string(result.blocksRead) + ")";
}

std::string ReadCutShortText(const ArchiveResult& result) {
    // ArchiveOutcomeText relies on this empty text to tell that there is no early stop to report.
    if (!ReadCutShort(result)) return {};
    std::string text = "Чтение архива " + ReadStopPointText(result);
    // Only a lost port adds its words here; the message of a failed request is left out, since it
    // was shown while the read ran.
    if (result.outcome == ArchiveOutcome::PortLost) text += ": " + ArchiveFailureText(result);
    // A filled file takes the records read only once the read has come to
    // its newest one; before, they would leave a gap in the ring.
    if (result.blocksRead > 0 && result.newestAppendedSlot < 0) {
        // Blocks were read, yet the newest slot is still -1: the records were staged and never
        // appended. A never-filled file takes its records at once, which sets the slot with the
        // first of them, so it does not get this sentence. With no blocks read there is nothing to
        // explain.
        text += "; прочитанные записи не добавлены: чтение не дошло до последней записи файла";
    }
    return text;
}

std::string RestoreQuestionText(const ArchiveResult& about) {
    return "Восстановить файл архива " + about.fileName + " из копии " + about.copyPath +
           "?\nПрежний файл будет сохранен как копия.";
}

std::string ArchiveOutcomeText(const ArchiveResult& result) {
    // The short form uses the window's hint and, by the default argument, includes the history
    // line.
    return ArchiveOutcomeText(result, kCreateArchiveHint);
}

std::string ArchiveOutcomeText(const ArchiveResult& result, std::string_view createHint,
                               HistoryNote history) {
    switch (result.outcome) {
        case ArchiveOutcome::Cancelled:
            // Any command other than a read gets the wording of the create.
            return result.command == ArchiveCommand::Read
                       ? "Чтение архива отменено: файл не выбран"
                       : "Создание файла архива отменено: файл не выбран";
        case ArchiveOutcome::Completed:
        case ArchiveOutcome::Matched:
        case ArchiveOutcome::Stopped:
        case ArchiveOutcome::ExchangeFailed:
        case ArchiveOutcome::PortLost: {
            // What the file took is said whenever it was written back; a
            // failed request has told its own message before. Why it took
            // all, or where it stopped, comes first, and a history that did
            // not take the read adds its own line.
            std::string text;
            // This text and the one for a read cut short exclude each other, as the first needs
            // Completed and the second ExchangeFailed or PortLost. The plain assignment below
            // therefore never discards a text set here.
            if (ReplacedEveryRecord(result)) {
                text = ReplacedArchiveText(result);
                text += '\n';
            }
            if (const std::string cutShort = ReadCutShortText(result); !cutShort.empty()) {
                text = cutShort + '\n';
            }
            text += AppendedText(SummarizeAppended(result), result.fileName);
            // The line is added only if the caller did not ask for it apart, the file was written
            // back so that history holds a value, and that value has something to report.
            if (history == HistoryNote::Included && result.history &&
                !HistoryNotUpdatedText(*result.history).empty()) {
                text += '\n';
                text += HistoryNotUpdatedText(*result.history);
            }
            return text;
        }
        case ArchiveOutcome::Created:
            return kCreatedText + result.fileName;
        case ArchiveOutcome::Restored:
            // The parts are joined by semicolons to keep the result on one line, and an empty
            // historyNote leaves no trailing separator.
            return "Файл архива " + result.fileName + " восстановлен из копии " + result.copyPath +
                   "; " + BackupText(result.backupPath) +
                   (result.historyNote.empty() ? "" : "; " + result.historyNote);
        // These two name the copy instead of the archive file, because the copy is what the
        // command could not use.
        case ArchiveOutcome::NotACopy:
        case ArchiveOutcome::CopyFailed:
            return ArchiveFailureText(result) + ": " + result.copyPath;
        // What remains are failures and refusals, which share one shape: the phrase, the file and,
        // when the system gave an error, its reason.
        default:
            break;
    }
    std::string text = ArchiveFailureText(result) + ": " + result.fileName;
    // Outcomes without a system error, such as Damaged or Busy, end here with just the phrase and
    // the file.
    if (!result.fileError) return text;
    // A copy that could not be made was a new file in the archive's folder.
    const FileUse use =
        result.outcome == ArchiveOutcome::BackupFailed ? FileUse::NewBeside : FileUse::Existing;
    text += ": " + FileErrorReason(result.fileName, result.fileError, use);
    if (result.outcome == ArchiveOutcome::OpenFailed &&
        IsMissingFile(result.fileName, result.fileError)) {
        // Only a failed open of a missing file gets the advice to create it. The caller passes
        // createHint because each front end has its own way of doing so.
        text += "; создайте его: ";
        text += createHint;
    }
    return text;
}

// The order of the list is the order in which the boxes are shown. An empty list means that the
// command ends without a box from here.
std::vector<ArchiveNotice> ArchiveEndNotices(const ArchiveResult& result) {
    using Kind = ArchiveNotice::Kind;
    const bool read = result.command == ArchiveCommand::Read;
    const std::string caption = read                                       ? kArchiveOpenTitle
                                : result.command == ArchiveCommand::Create ? kArchiveCreateCaption
                                                                           : kArchiveRestoreCaption;
    // The empty caption stands for the program's title, as for any notice of the plain Message
    // kind.
    const ArchiveNotice readDone{Kind::Message, {}, kArchiveReadDoneText};
    const ArchiveNotice cannotWrite{Kind::Error, kWriteErrorCaption, kCannotWriteText};
    switch (result.outcome) {
        case ArchiveOutcome::Cancelled:
        case ArchiveOutcome::Exists:
        case ArchiveOutcome::Declined:
            return {};
        case ArchiveOutcome::Completed:
        case ArchiveOutcome::Matched:
        case ArchiveOutcome::Stopped:
        case ArchiveOutcome::ExchangeFailed:
            // A read ended by a failed request closes with the same box as a full one, since the
            // failure had its own message earlier.
            return {readDone};
        case ArchiveOutcome::PortLost:
            // The port component's exception ends the command in the
            // application's exception box, as it always has; the file is on
            // disk by then.
            return {};
        case ArchiveOutcome::OpenFailed:
            return {{Kind::Message, {}, kArchiveCannotOpenText}};
        case ArchiveOutcome::Damaged:
            return {{Kind::Warning, caption, kArchiveDamagedText}};
        case ArchiveOutcome::Busy:
            return {{Kind::Warning, caption, kBusyText}};
        case ArchiveOutcome::WriteFailed:
            // A read tells its end before the failure, as after any read.
            if (read) return {readDone, cannotWrite};
            return {cannotWrite};
        case ArchiveOutcome::BackupFailed:
            // A restore shares the text of the create, which says only that the copy failed and
            // the file is unchanged. The text for a read also speaks of the device's archive,
            // which plays no part in the other commands.
            return {{Kind::Error, caption, read ? kReadBackupFailedText : kCreateBackupFailedText}};
        case ArchiveOutcome::Created:
            return {{Kind::Information, kCreatedCaption, kCreatedText + result.fileName}};
        case ArchiveOutcome::CreateFailed:
            return {{Kind::Warning, caption, kCannotCreateText}};
        case ArchiveOutcome::Restored:
            // Takes the full sentence, so the box also names the copy used, the place of the
            // former content and what became of the history.
            return {{Kind::Information, caption, ArchiveOutcomeText(result)}};
        case ArchiveOutcome::NotACopy:
        case ArchiveOutcome::CopyFailed:
            // Only the short phrase is shown, without the path that ArchiveOutcomeText would add.
            return {{Kind::Warning, caption, ArchiveFailureText(result)}};
    }
    return {};
}
