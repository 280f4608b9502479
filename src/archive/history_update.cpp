/*
 * Brings archive images into the history, takes a read back out of it, and words the outcomes in
 * Russian. Both ways in go the same road: open the store, hand MergeRings rings that point at
 * images held in memory, then copy the counts it left in the rings to the result. Undoing takes
 * two calls: HistoryReadThatKept finds a read by the name of its backup, and TakeReadOutOfHistory
 * removes it by the id found. Store failures come back as text or as an empty optional.
 */
#include "archive/history_update.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <utility>

#include "archive/archive_file.h"
#include "archive/archive_load.h"
#include "archive/archive_summary.h"
#include "archive/history_dates.h"
#include "archive/history_text.h"
#include "archive/history_years.h"
#include "platform/local_time.h"
#include "platform/utf8_path.h"

namespace {

// "байт", "байта" or "байт", as the count of bytes before it takes.
const char* ByteWord(std::int64_t n) {
    // 11 to 14 go by the last two digits and must be tested first: 12 and 112 take "байт", though
    // they end in 2, while 22 takes "байта".
    const std::int64_t tens = n % 100;
    const std::int64_t ones = n % 10;
    if (tens >= 11 && tens <= 14) return "байт";
    return ones >= 2 && ones <= 4 ? "байта" : "байт";
}

// The period a file's records got, and whether its date of last change
// can be right: not after the day of the import, and not before its
// newest record (a device clock a little ahead allowed for, by a day).
void NotePeriod(const HistoryRing& ring, const LocalDateTime& now, ImportedFile* imported) {
    // Set before the return below, so a file whose ring got no dates is still flagged. Whole days
    // are compared: a file changed later today is not "after today".
    imported->changedAfterToday = imported->changed > HistoryDate{now.year, now.month, now.day};
    if (!ring.oldest || !ring.newest) return;
    imported->oldest = ring.oldest;
    imported->newest = ring.newest;
    // With a change on 10.03, a newest record of 11.03 passes and one of 12.03 sets the flag.
    imported->recordsAfterChange = DateOf(*ring.newest) > NextDay(imported->changed);
}

// The archive file's image, or why it is skipped.
ImportSkip LoadForImport(const std::filesystem::path& file, ArchiveImage* image,
                         ImportedFile* imported) {
    ArchiveFileSystem& files = SystemFileSystem();
    FileInfo info;
    // Links are followed, so a link to an archive file is taken as that file, while a directory is
    // refused.
    if (!files.DescribePath(file, FollowLinks::Yes, &info) || info.kind != FileKind::Regular) {
        return ImportSkip::CannotRead;
    }
    // Size and change time are stored before the size is judged, because ImportedFileText names
    // the size of a file skipped for it.
    imported->size = static_cast<decltype(imported->size)>(info.size);
    const std::tm changed = LocalTimeOf(static_cast<std::time_t>(info.changed));
    // std::tm counts years from 1900 and months from 0.
    imported->changed = {changed.tm_year + 1900, changed.tm_mon + 1, changed.tm_mday};
    // The order here is second first and year last, the reverse of the date above.
    imported->changedAt = {changed.tm_sec,  changed.tm_min,     changed.tm_hour,
                           changed.tm_mday, changed.tm_mon + 1, changed.tm_year + 1900};
    if (info.size != kArchiveFileSize) return ImportSkip::WrongSize;
    switch (LoadArchiveFile(files, file, image)) {
        case LoadOutcome::Loaded:
            break;
        case LoadOutcome::CannotOpen:
            return ImportSkip::CannotRead;
        case LoadOutcome::Damaged:
            return ImportSkip::Damaged;
    }
    // Asked only of an image that loaded: such a file is sound but has nothing to add, so it gets
    // its own reason.
    return image->IsNeverFilled() ? ImportSkip::NeverFilled : ImportSkip::None;
}

}  // namespace

HistoryUpdate AddReadToHistory(const std::filesystem::path& archive, const ArchiveImage& image,
                               const HistoryReadInfo& info, const LocalDateTime& now,
                               std::chrono::milliseconds busyTimeout) {
    HistoryUpdate update;
    update.historyFile = HistoryPathFor(archive);
    try {
        // Counted before the store is opened, so a history that cannot be opened still leaves the
        // number of valid records in the result.
        update.records = Summarize(image).valid;
        auto opened = HistoryStore::Open(update.historyFile, HistoryAccess::Add, busyTimeout);
        if (!opened) {
            update.problem = HistoryFailureText(*opened.failure);
            return update;
        }
        HistoryRing ring;
        // The ring only points at the caller's image, which has to stay alive until MergeRings
        // returns.
        ring.image = &image;
        ring.moment = now;
        ring.read.when = now;
        ring.read.port = info.port;
        ring.read.device = info.device;
        ring.read.line = info.line;
        // Only the file name is stored, without its directory, because HistoryReadThatKept
        // compares names alone. A read without a backup stores an empty string.
        ring.read.backup = Utf8Of(info.backup.filename());
        const HistoryResult<int> merged = opened.value->MergeRings(std::span(&ring, 1));
        // Both counts are taken from the ring before the merge's outcome is looked at, so they are
        // reported for a failed merge as well; `added` then stays 0.
        update.records = ring.read.records;
        update.impossible = ring.impossible;
        if (!merged) {
            update.problem = HistoryFailureText(*merged.failure);
            return update;
        }
        update.added = merged.value;
        update.mended = opened.value->Mended();
        // Set last: an early return above leaves it false with `problem` filled, and
        // HistoryNotUpdatedText chooses its wording by it.
        update.updated = true;
    } catch (const std::exception& e) {
        // Running out of memory, say: the read has its file all the same.
        update.problem = "ошибка в файле истории " + Utf8Of(update.historyFile) + ": " + e.what();
    }
    return update;
}

std::string HistoryMendedText(int impossible, const HistoryMended& mended) {
    std::string text;
    if (impossible > 0) {
        text = "записей с невозможной датой не добавлено: " + std::to_string(impossible);
    }
    // Either count brings in the sentence about removed records, so with 0 removed and 2 moved the
    // text says "удалено: 0, перенесено в год соседних записей: 2".
    if (mended.removed > 0 || mended.moved > 0) {
        if (!text.empty()) text += "; ";
        text +=
            "записей, сохраненных дважды в разные годы, удалено: " + std::to_string(mended.removed);
        if (mended.moved > 0) {
            text += ", перенесено в год соседних записей: " + std::to_string(mended.moved);
        }
    }
    return text;
}

std::string HistoryNotUpdatedText(const HistoryUpdate& update) {
    if (update.updated) {
        const std::string mended = HistoryMendedText(update.impossible, update.mended);
        // An empty result means there is nothing to tell, so the prefix is not put before an empty
        // text.
        return mended.empty() ? std::string() : "история: " + mended;
    }
    return "история не обновлена: " + update.problem;
}

HistoryImport ImportArchiveFiles(const std::filesystem::path& into,
                                 const std::vector<std::filesystem::path>& files,
                                 const LocalDateTime& now) {
    HistoryImport result;
    result.historyFile = HistoryPathFor(into);
    try {
        // `images`, `rings` and `taken` grow in step: entry i of each belongs to the same accepted
        // file. Skipped files appear only in result.files.
        std::vector<ArchiveImage> images;
        images.reserve(files.size());
        std::vector<HistoryRing> rings;
        std::vector<std::size_t> taken;  // the files that go in, by index
        for (const std::filesystem::path& file : files) {
            ImportedFile imported;
            imported.file = file;
            ArchiveImage image;
            imported.skip = LoadForImport(file, &image, &imported);
            if (imported.skip == ImportSkip::None) {
                // A first count, which stands if the history cannot be opened; after the merge the
                // ring's own count replaces it.
                imported.records = Summarize(image).valid;
                images.push_back(std::move(image));
                HistoryRing ring;
                // Unlike a read from a device, the two times differ: the file's last change dates
                // its records, while the time of the import stamps the entry in the table of
                // reads.
                ring.moment = imported.changedAt;
                ring.read.when = now;
                // With an error code std::filesystem::absolute reports failure instead of
                // throwing, and the path is then stored as it was given.
                std::error_code error;
                const std::filesystem::path full = std::filesystem::absolute(file, error);
                ring.read.file = Utf8Of(error ? file : full);
                rings.push_back(std::move(ring));
                // Taken before the push_back below, so it is the index this file is about to get.
                // If the second and fourth of four files are accepted, `taken` holds 1 and 3.
                taken.push_back(result.files.size());
            }
            result.files.push_back(std::move(imported));
        }
        // The images are linked only now that the vector has stopped growing, since a reallocation
        // would leave earlier pointers dangling.
        for (std::size_t i = 0; i < rings.size(); ++i) rings[i].image = &images[i];
        // Opened even when every file was skipped; the merge then gets an empty list.
        auto opened = HistoryStore::Open(result.historyFile, HistoryAccess::Add);
        if (!opened) {
            result.problem = HistoryFailureText(*opened.failure);
            return result;
        }
        const HistoryResult<int> merged = opened.value->MergeRings(rings);
        // Runs before the merge's failure is returned, so the files' counts and periods are filled
        // in either way.
        for (std::size_t i = 0; i < taken.size(); ++i) {
            ImportedFile& imported = result.files[taken[i]];
            imported.records = rings[i].read.records;
            imported.impossible = rings[i].impossible;
            // A failed merge puts nothing in, so a count the ring may hold from before the failure
            // must not be shown.
            imported.added = merged ? rings[i].read.added : 0;
            NotePeriod(rings[i], now, &imported);
        }
        if (!merged) {
            result.problem = HistoryFailureText(*merged.failure);
            return result;
        }
        result.added = merged.value;
        result.mended = opened.value->Mended();
        result.updated = true;
    } catch (const std::exception& e) {
        // Files already looked at stay in the result with their skip reasons, and `updated` stays
        // false.
        result.problem = "ошибка в файле истории " + Utf8Of(result.historyFile) + ": " + e.what();
    }
    return result;
}

std::string ImportedFileText(const ImportedFile& file) {
    switch (file.skip) {
        case ImportSkip::None: {
            std::string text = "добавлено записей: " + std::to_string(file.added) + " из " +
                               std::to_string(file.records);
            // The period is left out unless both ends are known, and the rest of the line still
            // stands.
            if (file.oldest && file.newest) {
                text += ", записи с " + HistoryTimeKey(*file.oldest) + " по " +
                        HistoryTimeKey(*file.newest);
            }
            if (file.impossible > 0) {
                text += "; записей с невозможной датой не добавлено: " +
                        std::to_string(file.impossible);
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
        // Leaves the switch for the return at the end, which also gives the function a result on
        // every path.
        case ImportSkip::Damaged:
            break;
    }
    return "пропущен: не файл архива (смещение следующей записи не годится для файла архива)";
}

std::string ImportWarningText(const ImportedFile& file) {
    // A skipped file gave no records to the history, so there are no years to doubt.
    if (file.skip != ImportSkip::None) return {};
    const std::string changed = HistoryDateText(file.changed);
    // Tested first, so a file with both flags gets this warning alone.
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
    // Counts any reason other than None, whether the file was unreadable, of the wrong size,
    // damaged or never filled.
    return static_cast<int>(
        std::count_if(import.files.begin(), import.files.end(),
                      [](const ImportedFile& file) { return file.skip != ImportSkip::None; }));
}

std::string OtherDevicesText(const HistoryDevices& devices) {
    if (devices.others.empty()) return {};
    std::string text = "в истории есть записи другого устройства (";
    for (std::size_t i = 0; i < devices.others.size(); ++i) {
        if (i > 0) text += ", ";
        // Each entry pairs a device number with its count of records, giving "устройство 5: 1020",
        // the entries parted by commas.
        text += "устройство " + std::to_string(devices.others[i].first) + ": " +
                std::to_string(devices.others[i].second);
    }
    return text + "), показаны записи устройства " + std::to_string(devices.own);
}

std::string HistoryCheckText(const std::filesystem::path& historyFile, const HistoryCheck& check) {
    const std::string name = Utf8Of(historyFile);
    // A damaged file gets this advice alone; the other findings are not reported for it.
    if (check.damaged) {
        return "файл истории " + name + " поврежден (" + check.damage +
               "): соберите историю заново из файла архива и его копий (orbi3-cli history "
               "import), отложив поврежденный файл\n";
    }
    std::string text;
    if (!check.mend.Empty()) {
        // This count is written even when it is 0 and only moved records were found.
        text += "записей, сохраненных дважды в разные годы: " +
                std::to_string(check.mend.removed.size());
        if (!check.mend.moved.empty()) {
            text += ", записей не в своем году: " + std::to_string(check.mend.moved.size());
        }
        // The advice depends on the file's schema: below version 2 the next write mends the
        // records, from version 2 on the user has to rebuild the history.
        text += check.schemaVersion < 2
                    ? "; их исправит следующее чтение или добавление в историю\n"
                    : "; чтобы оставить каждую запись один раз, соберите историю заново "
                      "(orbi3-cli history import)\n";
    }
    const std::string others = OtherDevicesText(check.devices);
    if (!others.empty()) text += others + "\n";
    if (check.schemaVersion < kHistorySchemaVersion) {
        text += "файл истории версии " + std::to_string(check.schemaVersion) +
                ": при следующей записи он будет обновлен до версии " +
                std::to_string(kHistorySchemaVersion) + "\n";
    }
    // Put in front of the text gathered so far, so notes such as the one on other devices follow
    // it and are not lost.
    if (check.Sound()) text = "файл истории " + name + " в порядке\n" + text;
    return text;
}

std::optional<HistoryReadToUndo> HistoryReadThatKept(const std::filesystem::path& archive,
                                                     const std::filesystem::path& copy) {
    // Only the name counts, so the copy is found whatever directory its path gives.
    const std::string name = Utf8Of(copy.filename());
    auto opened = HistoryStore::Open(HistoryPathFor(archive), HistoryAccess::Look);
    if (!opened) return std::nullopt;
    const HistoryResult<std::vector<HistoryRead>> reads = opened.value->Reads();
    // A history that cannot be opened or read looks the same to the caller as one without such a
    // read.
    if (!reads) return std::nullopt;
    // The latest read that kept a copy of this name: a copy's name holds the
    // second it was made, and an older read of the same name was undone.
    for (auto read = reads.value.rbegin(); read != reads.value.rend(); ++read) {
        if (read->backup != name) continue;
        const HistoryResult<std::int64_t> records = opened.value->RecordsOfRead(read->id);
        // The latest read of that name decides: if none of its records are left, the search ends
        // here and does not go on to an older read.
        if (!records || records.value == 0) return std::nullopt;
        // The id is what TakeReadOutOfHistory needs; the other fields serve the question put to
        // the user first.
        return HistoryReadToUndo{read->id, read->when, read->device, records.value};
    }
    return std::nullopt;
}

std::string TakeOutOfHistoryQuestionText(const HistoryReadToUndo& read) {
    // The usual text takes 19 characters and the terminator; snprintf would cut a longer one to
    // fit.
    char when[32];
    std::snprintf(when, sizeof when, "%02d.%02d.%04d %02d:%02d:%02d", read.when.day,
                  read.when.month, read.when.year, read.when.hour, read.when.minute,
                  read.when.second);
    return "Убрать из истории записи, которые принесло чтение устройства " +
           std::to_string(read.device) + " от " + when +
           " (записей: " + std::to_string(read.records) + ")?";
}

std::string TakeReadOutOfHistory(const std::filesystem::path& archive,
                                 const HistoryReadToUndo& read) {
    // The store is opened anew, since the search closed its own when it returned. Only the id is
    // relied on from that earlier look.
    auto opened = HistoryStore::Open(HistoryPathFor(archive), HistoryAccess::Add);
    if (!opened) return "история не изменена: " + HistoryFailureText(*opened.failure);
    const HistoryResult<int> taken = opened.value->TakeOutRead(read.id);
    if (!taken) return "история не изменена: " + HistoryFailureText(*taken.failure);
    // The number comes from the removal itself, so it can differ from the one in the question if
    // the history changed in between.
    return "из истории убрано записей: " + std::to_string(taken.value);
}
