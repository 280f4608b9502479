#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "archive/archive_format.h"
#include "archive/history_update.h"

// What an archive command did, as a value, and the words in which every
// front end tells it: the window in its boxes and status bar, orbi3-cli in
// its lines, the batch read in its table.

// The texts of the two commands that the front ends show themselves: the
// titles and captions of the file choice and the question, and the status
// of a read.
inline constexpr char kArchiveOpenTitle[] = "Открытие файла архива";
inline constexpr char kArchiveCreateTitle[] = "Создание файла архива";
inline constexpr char kArchiveCreateNameCaption[] = "задание имени файла";
inline constexpr char kArchiveCreateCaption[] = "Создание файла";
inline constexpr char kArchiveExistsQuestion[] =
    "Файл с таким именем существует.\nСоздать его заново?";
inline constexpr char kArchiveReadingText[] = "Идет чтение архива";
inline constexpr char kArchiveReadDoneText[] = "Закончено чтение архива";
inline constexpr char kArchiveCannotOpenText[] = "Файл архива не удается открыть";
inline constexpr char kArchiveDamagedText[] = "Файл архива поврежден";
// When the records a command would replace cannot be kept in a backup first.
inline constexpr char kReadBackupFailedText[] =
    "Копию файла архива не удается записать.\nПоследняя запись файла не найдена в архиве "
    "устройства, и чтение заменило бы все записи файла. Файл архива не изменен";
inline constexpr char kCreateBackupFailedText[] =
    "Копию файла архива не удается записать.\nФайл архива не изменен";

inline constexpr char kArchiveRestoreCaption[] = "Восстановление файла архива";

enum class ArchiveCommand { Read, Create, Restore };

// How an archive command ended. One set for all commands; the comment
// says which command ends so.
enum class ArchiveOutcome {
    Cancelled,       // both: no file was chosen; nothing happened (front ends only)
    Completed,       // read: all 64 blocks read and merged, the file written
    Matched,         // read: stopped at the newest stored record, the file written
    Stopped,         // read: stopped on request between two blocks; the file written
                     // with the blocks read, as after an exchange failure
    ExchangeFailed,  // read: a request failed; the file written with the blocks read
    PortLost,        // read: the serial port component failed under a request (an
                     // exception of its write or read: the cable pulled, the adapter
                     // gone); the file written with the blocks read, as after an
                     // exchange failure
    OpenFailed,      // read, restore: the file could not be opened or read; nothing changed
    Damaged,         // read: the file is no archive file; refused, nothing changed
    Busy,            // all: another command holds the file; refused, nothing changed
    WriteFailed,     // all: writing the file failed
    BackupFailed,    // all: the command would replace valid records of the file and
                     // no backup of it could be kept; refused, nothing changed
    Created,         // create: the file now holds 8196 bytes of 0xFF
    Exists,          // create: the file exists and none was asked; nothing changed
    Declined,        // create: the file exists and the user chose to keep it;
                     // restore: the user chose to keep the file as it is
    CreateFailed,    // create: the file could not be created or opened for writing
    Restored,        // restore: the file holds the copy's content, its own kept as a copy
    NotACopy,        // restore: the name is no kept copy's name; nothing changed
    CopyFailed,      // restore: the copy could not be read, or is no archive file;
                     // nothing changed
};

// What an archive command did, for the front end to tell and for whatever
// keeps a record of the commands run.
struct ArchiveResult {
    ArchiveCommand command = ArchiveCommand::Read;
    ArchiveOutcome outcome = ArchiveOutcome::Cancelled;
    // The archive file, as the command was given it.
    std::string fileName{};
    // Read: the image as the read left it for writing back; as loaded, or
    // never filled, when the read ended before.
    ArchiveImage image{};
    // Read: the blocks the device delivered.
    int blocksRead = 0;
    // Read: valid records the read brought into the file that are still in
    // it, counted as the viewer and the dump count them: end markers, empty
    // slots and invalid records do not count, nor appended records that
    // markers overwrote. SummarizeAppended gives their period.
    int appended = 0;
    // The slot of the newest record the read brought in, -1 when none; the
    // others precede it in the ring.
    int newestAppendedSlot = -1;
    // The slots those records occupy, valid or not; 0 means `appended`.
    int appendedSlots = 0;
    // Where the file as it was before the command was kept, when the
    // command replaced records of it; else empty.
    std::string backupPath{};
    // The oldest copies that keeping backupPath removed, beyond the
    // kBackupsKept kept; oldest last.
    std::vector<std::string> removedCopies{};
    // Restore: the copy the file was restored from.
    std::string copyPath{};
    // Restore: what came of taking the undone read out of the history;
    // empty when it was not asked or not taken out.
    std::string historyNote{};
    // Read: the device asked (its number minus one), the port it was asked
    // on, and the result code of the request that ended the read,
    // kResultOk (0) when none failed.
    std::int32_t deviceIndex = 0;
    std::string portName{};
    std::int32_t exchangeCode = 0;
    // Read, PortLost: the exception of the port component and its message,
    // for the front end to show as the component's own (the window's
    // exception box) once the file is written.
    std::exception_ptr portFailure{};
    std::string portFailureText{};
    // The system's error (errno) behind OpenFailed, CreateFailed,
    // WriteFailed, BackupFailed and a copy that could not be read; empty
    // otherwise.
    std::error_code fileError{};
    // Read: what the history beside the file took of the ring, once the
    // file was written back; nothing when it was not.
    std::optional<HistoryUpdate> history{};
    // Read, every record replaced: when the device's oldest record came
    // after the file's newest, from the device that last read into the
    // file, the file had not been read for longer than the device keeps its
    // records. The two records, with their years; the ones between them
    // are gone from the device.
    std::optional<HistoryRecord> fileNewest{};
    std::optional<HistoryRecord> deviceOldest{};
};

// True when the read wrote its file back, whole or with the blocks it got,
// or the create or the restore wrote it.
bool WroteArchiveFile(const ArchiveResult& result);

// What went wrong, in the words of the window's box, on one line; empty
// when nothing did. For a failed request, the exchange's message.
std::string ArchiveFailureText(const ArchiveResult& result);

// How the command ended, in one sentence with its file: the window's status
// line and the line of orbi3-cli, e.g. "Добавлено записей: 36, с 05:07:09
// 03.12 по 12:00:00 15.06, файл /home/user/arch.dat", "Файл архива
// поврежден: /home/user/arch.dat", "Создан файл архива /home/user/arch.dat".
// A failure of the file names the file and why ("Файл архива не удается
// открыть: /home/user/arch.dat: папка не существует"); a read into a file
// that is not there says how to make it, by `createHint`. A read that replaced every
// record of its file says so in a line before the count.
std::string ArchiveOutcomeText(const ArchiveResult& result);
// Whether the line of a history that did not take the read ends the text
// or is left for the front end to show apart (HistoryNotUpdatedText).
enum class HistoryNote { Included, Apart };
std::string ArchiveOutcomeText(const ArchiveResult& result, std::string_view createHint,
                               HistoryNote history = HistoryNote::Included);

// The question before a restore, naming the archive file and the copy
// (fileName and copyPath): "Восстановить файл архива … из копии …?" and
// that the file as it is will be kept.
std::string RestoreQuestionText(const ArchiveResult& about);

// How the window makes an archive file, for a read into one that is not there.
inline constexpr char kCreateArchiveHint[] = "Файл → Создать файл архива (F3)";

// True for a read cut short by a failed request or a lost port.
bool ReadCutShort(const ArchiveResult& result);
// Where such a read stopped: "прервано на блоке 20 из 64 (прочитано
// блоков: 19)".
std::string ReadStopPointText(const ArchiveResult& result);

// For a read cut short by a failed request or a lost port: where it
// stopped, e.g. "Чтение архива прервано на блоке 20 из 64 (прочитано
// блоков: 19)", the port's words after a lost port, and, for a filled file
// whose newest record was not reached, that the blocks read were not added;
// empty for any other result.
std::string ReadCutShortText(const ArchiveResult& result);

// True for a read that found none of its file's records in the device's
// archive and replaced them all, once it had kept the file as it was
// (backupPath): the file held another device's archive, or one newer than
// the device's.
bool ReplacedEveryRecord(const ArchiveResult& result);

// The words for such a read, e.g. "В файле был другой архив (другое
// устройство или более новый файл): все записи заменены архивом устройства
// 2", or, for a file not read for longer than the device keeps its records
// (fileNewest, deviceOldest), "Файл не читался дольше, чем устройство хранит
// записи: записи с 12:00:00 15.06.2026 по 08:30:00 29.06.2026 (14 дней) в
// устройстве уже не сохранились; все записи заменены архивом устройства 2".
std::string ReplacedArchiveText(const ArchiveResult& result);

// One message that tells the end of a command, as the window shows it in a
// box: kind, caption and text.
struct ArchiveNotice {
    enum class Kind {
        Message,      // the plain box of ShowMessage, the program's title as caption
        Information,  // a box with an information icon
        Warning,      // a box with a warning icon
        Error,        // a box with an error icon
    };
    Kind kind = Kind::Message;
    std::string caption{};
    std::string text{};

    friend bool operator==(const ArchiveNotice&, const ArchiveNotice&) = default;
};

// The messages that end the command, in their order, each with an OK
// button only. A failed request's own message comes earlier, while the
// read runs (ReadListener::RequestFailed); a question is asked before.
std::vector<ArchiveNotice> ArchiveEndNotices(const ArchiveResult& result);
