#include "archive/history_update.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "archive/archive_file.h"
#include "archive/archive_load.h"
#include "archive/history_dates.h"
#include "archive/history_text.h"
#include "archive/history_years.h"
#include "platform/local_time.h"
#include "platform/utf8_path.h"

namespace {

// "байт", "байта" or "байт", as the count of bytes before it takes.
const char* ByteWord(std::int64_t n) {
    const std::int64_t tens = n % 100;
    const std::int64_t ones = n % 10;
    if (tens >= 11 && tens <= 14) return "байт";
    return ones >= 2 && ones <= 4 ? "байта" : "байт";
}

HistoryDate DateOf(const LocalDateTime& t) { return {t.year, t.month, t.day}; }

// The period a file's records got, and whether its date of last change
// can be right: not after the day of the import, and not before its
// newest record (a device clock a little ahead allowed for, by a day).
void NotePeriod(const std::vector<HistoryRecord>& records, const HistoryDate& today,
                ImportedFile* imported) {
    imported->changedAfterToday = imported->changed > today;
    if (records.empty()) return;
    const auto [oldest, newest] = std::minmax_element(records.begin(), records.end());
    imported->oldest = *oldest;
    imported->newest = *newest;
    imported->recordsAfterChange = DateOf(*newest) > NextDay(imported->changed);
}

// The archive file's image, or why it is skipped.
ImportSkip LoadForImport(const std::filesystem::path& file, ArchiveImage* image,
                         ImportedFile* imported) {
    ArchiveFileSystem& files = SystemFileSystem();
    FileInfo info;
    if (!files.DescribePath(file, FollowLinks::Yes, &info) || info.kind != FileKind::Regular) {
        return ImportSkip::CannotRead;
    }
    imported->size = static_cast<decltype(imported->size)>(info.size);
    const std::tm changed = LocalTimeOf(static_cast<std::time_t>(info.changed));
    imported->changed = {changed.tm_year + 1900, changed.tm_mon + 1, changed.tm_mday};
    if (info.size != kArchiveFileSize) return ImportSkip::WrongSize;
    switch (LoadArchiveFile(files, file, image)) {
        case LoadOutcome::Loaded:
            break;
        case LoadOutcome::CannotOpen:
            return ImportSkip::CannotRead;
        case LoadOutcome::Damaged:
            return ImportSkip::Damaged;
    }
    return image->IsNeverFilled() ? ImportSkip::NeverFilled : ImportSkip::None;
}

}  // namespace

HistoryUpdate AddReadToHistory(const std::filesystem::path& archive, const ArchiveImage& image,
                               const HistoryReadInfo& info, const LocalDateTime& now,
                               std::chrono::milliseconds busyTimeout) {
    HistoryUpdate update;
    update.historyFile = HistoryPathFor(archive);
    try {
        const std::vector<HistoryRecord> records = HistoryRecordsOf(image, DateOf(now));
        update.records = static_cast<int>(records.size());
        auto opened = HistoryStore::Open(update.historyFile, HistoryAccess::Add, busyTimeout);
        if (!opened) {
            update.problem = HistoryFailureText(*opened.failure);
            return update;
        }
        HistoryRead read;
        read.when = now;
        read.port = info.port;
        read.device = info.device;
        read.line = info.line;
        const HistoryResult<int> merged = opened.value->Merge(records, read);
        if (!merged) {
            update.problem = HistoryFailureText(*merged.failure);
            return update;
        }
        update.added = merged.value;
        update.updated = true;
    } catch (const std::exception& e) {
        // Running out of memory, say: the read has its file all the same.
        update.problem = "ошибка в файле истории " + Utf8Of(update.historyFile) + ": " + e.what();
    }
    return update;
}

std::string HistoryNotUpdatedText(const HistoryUpdate& update) {
    if (update.updated) return {};
    return "история не обновлена: " + update.problem;
}

HistoryImport ImportArchiveFiles(const std::filesystem::path& into,
                                 const std::vector<std::filesystem::path>& files,
                                 const LocalDateTime& now) {
    HistoryImport result;
    result.historyFile = HistoryPathFor(into);
    try {
        std::vector<std::vector<HistoryRecord>> records;
        std::vector<HistoryRead> reads;
        std::vector<std::size_t> taken;  // the files that go in, by index
        for (const std::filesystem::path& file : files) {
            ImportedFile imported;
            imported.file = file;
            ArchiveImage image;
            imported.skip = LoadForImport(file, &image, &imported);
            if (imported.skip == ImportSkip::None) {
                records.push_back(HistoryRecordsOf(image, imported.changed));
                imported.records = static_cast<int>(records.back().size());
                NotePeriod(records.back(), DateOf(now), &imported);
                HistoryRead read;
                read.when = now;
                std::error_code error;
                const std::filesystem::path full = std::filesystem::absolute(file, error);
                read.file = Utf8Of(error ? file : full);
                reads.push_back(std::move(read));
                taken.push_back(result.files.size());
            }
            result.files.push_back(std::move(imported));
        }
        auto opened = HistoryStore::Open(result.historyFile, HistoryAccess::Add);
        if (!opened) {
            result.problem = HistoryFailureText(*opened.failure);
            return result;
        }
        const HistoryResult<int> merged = opened.value->MergeAll(records, reads);
        if (!merged) {
            result.problem = HistoryFailureText(*merged.failure);
            return result;
        }
        for (std::size_t i = 0; i < taken.size(); ++i) {
            result.files[taken[i]].added = reads[i].added;
        }
        result.added = merged.value;
        result.updated = true;
    } catch (const std::exception& e) {
        result.problem = "ошибка в файле истории " + Utf8Of(result.historyFile) + ": " + e.what();
    }
    return result;
}

std::string ImportedFileText(const ImportedFile& file) {
    switch (file.skip) {
        case ImportSkip::None: {
            std::string text = "добавлено записей: " + std::to_string(file.added) + " из " +
                               std::to_string(file.records);
            if (file.oldest && file.newest) {
                text += ", записи с " + HistoryTimeKey(*file.oldest) + " по " +
                        HistoryTimeKey(*file.newest);
            }
            return text;
        }
        case ImportSkip::CannotRead:
            return "пропущен: файл не удается прочитать";
        case ImportSkip::WrongSize:
            return "пропущен: не файл архива (" + std::to_string(file.size) + " " +
                   ByteWord(file.size) + ", а не " + std::to_string(kArchiveFileSize) + ")";
        case ImportSkip::NeverFilled:
            return "пропущен: файл архива еще не заполнялся, записей в нем нет";
        case ImportSkip::Damaged:
            break;
    }
    return "пропущен: не файл архива (смещение следующей записи не годится для файла архива)";
}

std::string ImportWarningText(const ImportedFile& file) {
    if (file.skip != ImportSkip::None) return {};
    const std::string changed = HistoryDateText(file.changed);
    if (file.changedAfterToday) {
        return "дата изменения файла " + changed +
               " позже сегодняшней: годы его записей могут быть неверны";
    }
    if (file.recordsAfterChange && file.newest) {
        return "последняя запись файла (" + HistoryTimeKey(*file.newest) +
               ") позже даты его изменения " + changed +
               ": дата изменения, вероятно, сброшена при копировании, годы записей могут быть "
               "неверны";
    }
    return {};
}

int SkippedFiles(const HistoryImport& import) {
    return static_cast<int>(
        std::count_if(import.files.begin(), import.files.end(),
                      [](const ImportedFile& file) { return file.skip != ImportSkip::None; }));
}
