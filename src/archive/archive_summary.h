#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "archive/archive_format.h"
#include "archive/archive_result.h"
#include "archive/archive_walk.h"

// What an archive file holds, in numbers.
struct ArchiveSummary {
    std::int32_t nextWriteOffset = kNeverFilled;
    int valid = 0;
    int invalid = 0;
    int markers = 0;
    // Slots never written; all 1024 of a never-filled file.
    int empty = 0;
    // Time keys of the newest and the oldest valid record in ring order;
    // empty when there is no valid record.
    std::string newestKey;
    std::string oldestKey;
    // Distinct day and month pairs among the valid records.
    int days = 0;

    bool NeverFilled() const { return nextWriteOffset == kNeverFilled; }
};

ArchiveSummary Summarize(const ArchiveImage& image);

// The valid records of one day.
struct DayCount {
    std::uint8_t day = 0;
    std::uint8_t month = 0;
    int records = 0;
};

// The valid records per day, from the oldest day to the newest in ring
// order: consecutive valid records of the same date count towards one day.
// Calendar days on which nothing was recorded, between two days at most 92
// days apart, get an entry with no records, so that the gap shows; a
// longer jump, or one backwards, more likely means the device's clock was
// set, and is left out. February has 29 days when some record is dated
// 29.02. A date that is not in the calendar (day 200 is valid) leaves no gap.
std::vector<DayCount> RecordsPerDay(const std::vector<WalkRow>& rows);

struct AppendedSummary {
    int records = 0;
    // Time keys of the newest and oldest valid appended record; empty when
    // none of them is valid.
    std::string newestKey;
    std::string oldestKey;
};

// The records a read brought into its file and their period.
AppendedSummary SummarizeAppended(const ArchiveResult& result);

// One line in Russian for the top of the viewer, e.g. "1020 записей за 12
// дней с 05:07:09 03.12 по 12:00:00 15.06, 4 маркера конца".
std::string SummaryText(const ArchiveSummary& summary);

// One line in Russian after a read, e.g. "Добавлено записей: 36, с 05:07:09
// 03.12 по 12:00:00 15.06, файл /home/user/arch.dat".
std::string AppendedText(const AppendedSummary& appended, const std::string& fileName);
// The same without the file, e.g. "Добавлено записей: 36, с 05:07:09 03.12 по
// 12:00:00 15.06".
std::string AppendedRecordsText(const AppendedSummary& appended);
// The words on a backup kept before records were replaced, e.g. "прежний
// файл сохранен как /home/user/arch.dat.20260615-104207.bak".
std::string BackupText(const std::string& backupPath);
// The words on an old copy removed to keep the newest ones, e.g. "удалена
// старая копия /home/user/arch.dat.20260601-080000.bak".
std::string RemovedCopyText(const std::string& copyPath);

// n and the word in the Russian form that n takes: 1 запись, 2 записи, 5 записей.
std::string CountOf(int n, const char* one, const char* few, const char* many);
