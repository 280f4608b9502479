/*
 * Turns record and date fields into text, reads a typed date back, and lays records out as CSV.
 * The formatters print fields as they get them, without checking that the date exists. Only the
 * parser checks, through DaysInMonth and IsLeapYear. HistoryCsv builds on HistoryTimeText, and
 * nothing here keeps state between calls.
 */
#include "archive/history_text.h"

#include <cstdio>

std::string HistoryTimeKey(const HistoryRecord& r) {
    char text[48];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d %02d.%02d.%04d", r.hour, r.minute, r.second,
                  r.day, r.month, r.year);
    return text;
}

std::string HistoryTimeText(const HistoryRecord& r) {
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", r.year, r.month, r.day,
                  r.hour, r.minute, r.second);
    return text;
}

std::string HistoryDateText(const HistoryDate& date) {
    char text[48];
    std::snprintf(text, sizeof text, "%02d.%02d.%04d", date.day, date.month, date.year);
    return text;
}

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// A month outside 1 to 12 gives 0, so a caller that tests day > DaysInMonth refuses a bad month
// too. February 2024 gives 29, February 1900 gives 28.
int DaysInMonth(int year, int month) {
    constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

std::optional<HistoryDate> ParseHistoryDate(const std::string& text) {
    // Digits only between the dots: no sign, no blank, nothing after.
    int parts[3] = {0, 0, 0};
    int digits[3] = {0, 0, 0};
    int part = 0;
    for (const char c : text) {
        if (c == '.') {
            if (++part > 2) return std::nullopt;
        } else if (c >= '0' && c <= '9') {
            // Checked before the multiplication, so a part stays at 9999 or less and cannot
            // overflow, however long the text.
            if (++digits[part] > 4) return std::nullopt;
            parts[part] = parts[part] * 10 + (c - '0');
        } else {
            return std::nullopt;
        }
    }
    // Two dots must have been seen: "1..2026" fails on digits[1] == 0, "1.2.26" on its two-digit
    // year.
    if (part != 2 || digits[0] < 1 || digits[0] > 2 || digits[1] < 1 || digits[1] > 2 ||
        digits[2] != 4) {
        return std::nullopt;
    }
    const HistoryDate date{parts[2], parts[1], parts[0]};
    // "31.04.2026" fails as 31 > 30, "01.13.2026" as 1 > 0.
    if (date.year < 1 || date.day < 1 || date.day > DaysInMonth(date.year, date.month)) {
        return std::nullopt;
    }
    return date;
}

std::string HistoryCsv(const std::vector<HistoryRecord>& records, const HistoryPassport& passport) {
    // A name may hold the separator ("Температура, °C"): in quotes, its
    // quotes doubled.
    const auto addQuoted = [](std::string& out, const std::string& text) {
        out += ",\"";
        for (char c : text) {
            if (c == '"') out += '"';
            out += c;
        }
        out += '"';
    };
    // Header and rows both follow this flag, so their columns stay matched.
    const bool named = !passport.IsEmpty();
    std::string out = "time,Data0,Data1,Data7";
    if (named) {
        addQuoted(out, ChannelTitle(passport, 0));
        addQuoted(out, ChannelTitle(passport, 1));
    }
    out += '\n';
    // A row without passport values takes 29 characters: 19 of time, 9 of bytes, the line end.
    out.reserve(out.size() + records.size() * 32);
    for (const HistoryRecord& r : records) {
        char line[64];
        std::snprintf(line, sizeof line, ",%02X,%02X,%02X", r.data0, r.data1, r.data7);
        out += HistoryTimeText(r);
        out += line;
        if (named) {
            for (int channel = 0; channel < kPassportChannels; ++channel) {
                out += ',';
                // These values go in unquoted, so the decimal sign must not be a comma.
                out += ChannelValueText(passport, channel, channel == 0 ? r.data0 : r.data1, '.');
            }
        }
        out += '\n';
    }
    return out;
}
