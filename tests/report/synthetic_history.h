#pragma once

#include <functional>
#include <vector>

#include "archive/history_dates.h"
#include "archive/history_record.h"

// A device history as reads at one record every half hour leave it, 48 a
// day, from `from` to `to` ascending, except on the days `silent` names.
// Data0 runs through the day (0 to 47 plus the day of the month), Data1
// is the hour times ten plus the month.
inline std::vector<HistoryRecord> HalfHourlyHistory(
    const HistoryDate& from, const HistoryDate& to,
    const std::function<bool(const HistoryDate&)>& silent = {}) {
    std::vector<HistoryRecord> records;
    for (HistoryDate date = from; date <= to; date = NextDay(date)) {
        if (silent && silent(date)) continue;
        for (int slot = 0; slot < 48; ++slot) {
            HistoryRecord record;
            record.year = date.year;
            record.month = static_cast<std::uint8_t>(date.month);
            record.day = static_cast<std::uint8_t>(date.day);
            record.hour = static_cast<std::uint8_t>(slot / 2);
            record.minute = static_cast<std::uint8_t>(slot % 2 * 30);
            record.data0 = static_cast<std::uint8_t>(slot + date.day);
            record.data1 = static_cast<std::uint8_t>(slot / 2 * 10 + date.month);
            record.data7 = 0x77;
            records.push_back(record);
        }
    }
    return records;
}
