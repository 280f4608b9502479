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
    // The copy of the archive file the read kept before it replaced
    // records, empty when none: a restore from it finds the read by it.
    std::filesystem::path backup{};
};

struct HistoryUpdate {
    std::filesystem::path historyFile;
    bool updated = false;
    int records = 0;  // valid records of the ring
    int added = 0;    // of them new to the history
    // Valid records whose date cannot exist (31.04, month 13, 29.02 of a
    // year without it), left out of the history.
    int impossible = 0;
    // What the update mended of an earlier version's years.
    HistoryMended mended;
    // Why the history was not updated, naming the file; empty when it was.
    std::string problem;
};

// Merges the valid records of the ring, each with its year (DateRing: the
// history's years where it shares records with the ring, else by the moment
// `now`), into the history beside `archive`, made when
// missing, and records the read: one transaction, so that a failed or
// killed update leaves the history as it was and the next read adds what
// is missing. Another program adding to the same history is waited for
// up to `busyTimeout`.
HistoryUpdate AddReadToHistory(const std::filesystem::path& archive, const ArchiveImage& image,
                               const HistoryReadInfo& info, const LocalDateTime& now,
                               std::chrono::milliseconds busyTimeout = kHistoryBusyTimeout);

// The front ends' extra line after a read whose history update failed,
// "история не обновлена: …"; when it was updated, what it left out or
// mended ("история: записей с невозможной датой не добавлено: 2"); empty
// when there is nothing to tell.
std::string HistoryNotUpdatedText(const HistoryUpdate& update);

// What an update left out and mended, "записей с невозможной датой не
// добавлено: 2; повторов прежних лет удалено: 1018, перенесено в свой год:
// 2"; empty when nothing.
std::string HistoryMendedText(int impossible, const HistoryMended& mended);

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
    LocalDateTime changedAt;  // to the second, for the year rule
    int records = 0;          // valid records in it
    int added = 0;            // of them new to the history
    int impossible = 0;       // records whose date cannot exist, left out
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
    HistoryMended mended;
    std::string problem;
};

// Merges archive files (copies, .bak files, files from another computer)
// into the history beside `into`, made when missing, all in one
// transaction. Each file's records take their years by the rule of a
// read, the moment the file was last changed standing for the moment of
// adding. A file that is no archive file,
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

// What `history check` found, in lines: damage, records kept twice in two
// years, records of another device; "в порядке" when nothing is wrong.
std::string HistoryCheckText(const std::filesystem::path& historyFile, const HistoryCheck& check);

// That the history holds records of another device besides the file's own
// ones, which are shown: "в истории есть записи другого устройства
// (устройство 5: 1020), показаны записи устройства 3"; empty when none.
std::string OtherDevicesText(const HistoryDevices& devices);

// The read that kept `copy` of the archive file before it replaced the
// file's records (a read of another device into the file, say), with what
// it brought into the history that the history still holds.
struct HistoryReadToUndo {
    std::int64_t id = 0;
    LocalDateTime when;
    int device = 0;
    std::int64_t records = 0;  // records it brought that are still there
};

// That read in the history beside `archive`; none when there is no history,
// no such read, or it brought nothing that is still there.
std::optional<HistoryReadToUndo> HistoryReadThatKept(const std::filesystem::path& archive,
                                                     const std::filesystem::path& copy);

// "Убрать из истории записи, которые принесло чтение устройства 5 от
// 03.01.2027 10:00:00 (записей: 1020)?"
std::string TakeOutOfHistoryQuestionText(const HistoryReadToUndo& read);

// Takes the read and its records out of the history; what happened in
// words: "из истории убрано записей: 1020", or why not.
std::string TakeReadOutOfHistory(const std::filesystem::path& archive,
                                 const HistoryReadToUndo& read);
