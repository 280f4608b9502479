/*
 * Reduces the archive ring to counts, a per-day list and lines of Russian text. Summarize walks
 * the ring newest first and counts the slots by state, while RecordsPerDay takes such a walk
 * already made and reads it backwards. SummarizeAppended does without the walk and steps back
 * through the ring from the newest appended slot. The text functions read no image: they put
 * finished summaries into words, with CountOf choosing the noun form.
 */
#include "archive/archive_summary.h"

#include <bitset>

namespace {

// A longer silence is less likely than a clock that was set.
constexpr int kLongestGapDays = 92;

// Indexed by month - 1. MonthDays never reads the February entry; it returns februaryDays instead.
constexpr int kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

struct Calendar {
    int februaryDays = 28;

    int MonthDays(int month) const { return month == 2 ? februaryDays : kMonthDays[month - 1]; }
    // 337 is the sum of the other eleven months, so a year has 365 or 366 days.
    int YearDays() const { return 337 + februaryDays; }
    bool Holds(int day, int month) const {
        // The month is tested first, since MonthDays would index outside the table for month 0 or
        // 13.
        return month >= 1 && month <= 12 && day >= 1 && day <= MonthDays(month);
    }
    // 0 for the first of January.
    int DayOfYear(int day, int month) const {
        int result = day - 1;
        for (int m = 1; m < month; ++m) result += MonthDays(m);
        return result;
    }
    DayCount DateOf(int dayOfYear) const {
        // A number past the year's end wraps into January: in a year of 365 days, 365 becomes 0,
        // which is 01.01. The remainder is below the year's length, so the loop below stops by
        // December.
        dayOfYear %= YearDays();
        int month = 1;
        while (dayOfYear >= MonthDays(month)) dayOfYear -= MonthDays(month++);
        return {static_cast<std::uint8_t>(dayOfYear + 1), static_cast<std::uint8_t>(month), 0};
    }
};

bool SameDay(const DayCount& day, const ArchiveRecord& record) {
    return day.day == record.Day && day.month == record.Month;
}

std::string Plural(int n, const char* one, const char* few, const char* many) {
    const int tens = n % 100;
    const int units = n % 10;
    // 11 takes the last form although it ends in 1, while 21 takes the first. The next test
    // excepts 12 to 14 in the same way: 13 takes the last form, 23 the second.
    if (units == 1 && tens != 11) return one;
    if (units >= 2 && units <= 4 && (tens < 12 || tens > 14)) return few;
    return many;
}

}  // namespace

std::string CountOf(int n, const char* one, const char* few, const char* many) {
    return std::to_string(n) + " " + Plural(n, one, few, many);
}

ArchiveSummary Summarize(const ArchiveImage& image) {
    ArchiveSummary summary;
    summary.nextWriteOffset = image.NextWriteOffset;
    if (image.IsNeverFilled()) {
        // WalkArchive gives no rows for such an image, so its slots have to be counted here.
        summary.empty = kRingSlots;
        return summary;
    }
    // One bit for each pair of month and day bytes: 15.06 sets bit 6 * 256 + 15 = 1551. A valid
    // record may hold a day such as 200, so the set has room for every byte value.
    std::bitset<256 * 256> seenDays;
    for (const WalkRow& row : WalkArchive(image)) {
        switch (row.state) {
            case SlotState::Valid:
                ++summary.valid;
                // The first valid row fixes the newest key; each valid row overwrites the oldest,
                // so the last one met stays.
                if (summary.newestKey.empty()) summary.newestKey = row.timeKey;
                summary.oldestKey = row.timeKey;
                seenDays.set(static_cast<std::size_t>(row.record.Month) * 256 + row.record.Day);
                break;
            case SlotState::Invalid:
                ++summary.invalid;
                break;
            case SlotState::Marker:
                ++summary.markers;
                break;
            case SlotState::Empty:
                ++summary.empty;
                break;
        }
    }
    summary.days = static_cast<int>(seenDays.count());
    return summary;
}

std::vector<DayCount> RecordsPerDay(const std::vector<WalkRow>& rows) {
    Calendar calendar;
    // February's length must be settled over all rows before a gap is measured, as it shifts the
    // later days of the year.
    for (const WalkRow& row : rows) {
        if (row.state == SlotState::Valid && row.record.Day == 29 && row.record.Month == 2) {
            calendar.februaryDays = 29;
        }
    }
    std::vector<DayCount> days;
    // The walk runs from the newest record; the chart from the oldest.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        if (it->state != SlotState::Valid) continue;
        const ArchiveRecord& record = it->record;
        // Only the last entry is compared, so a date that comes back after another one gets a
        // second entry.
        if (!days.empty() && SameDay(days.back(), record)) {
            ++days.back().records;
            continue;
        }
        if (!days.empty() && calendar.Holds(days.back().day, days.back().month) &&
            calendar.Holds(record.Day, record.Month)) {
            const int from = calendar.DayOfYear(days.back().day, days.back().month);
            const int to = calendar.DayOfYear(record.Day, record.Month);
            // The distance is taken forwards round the calendar: from 30.12 (363) to 02.01 (1) it
            // is (1 - 363 + 365) % 365 = 3, which adds 31.12 and 01.01. One day backwards becomes
            // 364 and fails the limit below.
            const int step = (to - from + calendar.YearDays()) % calendar.YearDays();
            if (step <= kLongestGapDays) {
                for (int gap = 1; gap < step; ++gap) days.push_back(calendar.DateOf(from + gap));
            }
        }
        days.push_back({record.Day, record.Month, 1});
    }
    return days;
}

AppendedSummary SummarizeAppended(const ArchiveResult& result) {
    AppendedSummary summary;
    summary.records = result.appended;
    if (result.newestAppendedSlot < 0) return summary;
    const int slots = result.appendedSlots > 0 ? result.appendedSlots : result.appended;
    // The second bound keeps a count larger than the ring from visiting a slot twice.
    for (int i = 0; i < slots && i < kRingSlots; ++i) {
        // Adding kRingSlots keeps the dividend from going negative: three steps back from slot 1
        // give (1 - 3 + 1024) % 1024 = 1022.
        const int slot = (result.newestAppendedSlot - i + kRingSlots) % kRingSlots;
        const ArchiveRecord& record = result.image.Ring[static_cast<std::size_t>(slot)];
        if (!IsValidRecord(record)) continue;
        char key[kTimeKeySize] = {};
        FormatRecordTime(record.Hour, record.Minute, record.Second, record.Day, record.Month, key);
        if (summary.newestKey.empty()) summary.newestKey = key;
        summary.oldestKey = key;
    }
    return summary;
}

std::string SummaryText(const ArchiveSummary& summary) {
    if (summary.NeverFilled()) return "Записей нет: файл еще ни разу не читался";
    std::string text;
    if (summary.valid > 0) {
        text = CountOf(summary.valid, "запись", "записи", "записей") + " за " +
               CountOf(summary.days, "день", "дня", "дней") + " с " + summary.oldestKey + " по " +
               summary.newestKey;
    } else {
        text = "Ни одной верной записи";
    }
    // Counts of zero are left out of the line.
    if (summary.markers > 0) {
        text += ", " + CountOf(summary.markers, "маркер конца", "маркера конца", "маркеров конца");
    }
    if (summary.invalid > 0) {
        text += ", " +
                CountOf(summary.invalid, "неверная запись", "неверные записи", "неверных записей");
    }
    if (summary.empty > 0) {
        text += ", " + CountOf(summary.empty, "пустой слот", "пустых слота", "пустых слотов");
    }
    return text;
}

std::string AppendedText(const AppendedSummary& appended, const std::string& fileName) {
    return AppendedRecordsText(appended) + ", файл " + fileName;
}

std::string AppendedRecordsText(const AppendedSummary& appended) {
    std::string text = "Добавлено записей: " + std::to_string(appended.records);
    // With no records at all the text ends after the count; the note on times needs records that
    // were appended.
    if (!appended.newestKey.empty()) {
        text += ", с " + appended.oldestKey + " по " + appended.newestKey;
    } else if (appended.records > 0) {
        text += ", ни одной с верным временем";
    }
    return text;
}

std::string BackupText(const std::string& backupPath) {
    return "прежний файл сохранен как " + backupPath;
}

std::string RemovedCopyText(const std::string& copyPath) {
    return "удалена старая копия " + copyPath;
}
