#pragma once

// What the front ends call to keep the history: after every read that wrote
// its archive file, and for old archive files brought in by hand. Neither
// throws: a history that cannot be opened or written is a result, and the
// archive file, written before, is never touched here.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "archive/archive_format.h"
#include "archive/history_store.h"
#include "platform/clock.h"

// Where a read came from, for the history's table of reads.
struct HistoryReadInfo {
    std::string port;  // "/dev/ttyUSB0", "COM3"
    int device = 1;    // 1 to 31
    std::string line;  // the line settings in words, as LineDescription gives them
};

struct HistoryUpdate {
    std::filesystem::path historyFile;
    bool updated = false;
    int records = 0;  // valid records of the ring
    int added = 0;    // of them new to the history
    // Why the history was not updated, naming the file; empty when it was.
    std::string problem;
};

// Merges the valid records of the ring, each with its year by the moment
// `now` (HistoryRecordsOf), into the history beside `archive`, made when
// missing, and records the read: one transaction, so that a failed or
// killed update leaves the history as it was and the next read adds what
// is missing. Another program adding to the same history is waited for
// up to `busyTimeout`.
HistoryUpdate AddReadToHistory(const std::filesystem::path& archive, const ArchiveImage& image,
                               const HistoryReadInfo& info, const LocalDateTime& now,
                               std::chrono::milliseconds busyTimeout = kHistoryBusyTimeout);

// The front ends' extra line after a read whose history update failed,
// "история не обновлена: …"; empty when it was updated.
std::string HistoryNotUpdatedText(const HistoryUpdate& update);

// Why an archive file was left out of an import.
enum class ImportSkip {
    None,         // imported
    CannotRead,   // it cannot be opened or read, or is no regular file
    WrongSize,    // not 8196 bytes: no archive file
    NeverFilled,  // an archive file never read into: no records
    Damaged,      // a NextWriteOffset the file may not hold: no archive file
};

struct ImportedFile {
    std::filesystem::path file;
    ImportSkip skip = ImportSkip::None;
    std::int64_t size = 0;  // the file's size in bytes
    // The day the file was last changed, which gives its records their years.
    HistoryDate changed;
    int records = 0;  // valid records in it
    int added = 0;    // of them new to the history
    // The oldest and the newest of its records, with the years they got;
    // nothing when it was skipped.
    std::optional<HistoryRecord> oldest{};
    std::optional<HistoryRecord> newest{};
    // Its date of last change cannot be right (reset by a copy, or set on
    // a computer whose clock was wrong), so its records' years may not be:
    // the date is later than the day of the import, or its newest record
    // later than that date.
    bool changedAfterToday = false;
    bool recordsAfterChange = false;
};

struct HistoryImport {
    std::filesystem::path historyFile;
    std::vector<ImportedFile> files;
    // False when the history could not be opened or written: then nothing
    // of any file went in.
    bool updated = false;
    int added = 0;
    std::string problem;
};

// Merges archive files (copies, .bak files, files from another computer)
// into the history beside `into`, made when missing, all in one
// transaction. Each file's records take their years by the day the file
// was last changed, by the rule of a read. A file that is no archive file,
// or holds no records, is skipped and named; the others still go in. `now`
// stamps the entries in the table of reads.
HistoryImport ImportArchiveFiles(const std::filesystem::path& into,
                                 const std::vector<std::filesystem::path>& files,
                                 const LocalDateTime& now);

// One file's outcome in Russian, e.g. "добавлено записей: 36 из 1020,
// записи с 05:07:09 03.12.2026 по 12:00:00 15.06.2027" or "пропущен: не файл
// архива (100 байт, а не 8196)".
std::string ImportedFileText(const ImportedFile& file);

// The warning on a file whose date of last change cannot be right, e.g.
// "дата изменения файла 03.01.2028 позже сегодняшней: годы его записей могут
// быть неверны"; empty when there is none.
std::string ImportWarningText(const ImportedFile& file);

// The skipped files of an import.
int SkippedFiles(const HistoryImport& import);
