/*
 * Works out, without changing anything, which records of a history are second copies in an earlier
 * year and which new records beside them need their year put right. A first pass finds the latest
 * copy of each record by a key without the year, a second marks the earlier copies as removed, and
 * a third walks on from the end of each removed run to collect the records to move. The passes
 * share indexes into the input, which must be in time order.
 */
#include "archive/history_mend.h"

#include <map>
#include <tuple>

#include "archive/history_dates.h"

namespace {

constexpr std::int64_t kSecondsPerDay = 86'400;
// A device's ring holds records minutes or hours apart; a gap of more than
// this ends the spoiled ring's new records.
constexpr std::int64_t kRingGap = 2 * kSecondsPerDay;

std::int64_t SecondsOf(const HistoryRecord& r) {
    return DayNumber(DateOf(r)) * kSecondsPerDay + (r.hour * 60 + r.minute) * 60 + r.second;
}

std::int64_t SecondsOf(const LocalDateTime& t) {
    return DayNumber({t.year, t.month, t.day}) * kSecondsPerDay + (t.hour * 60 + t.minute) * 60 +
           t.second;
}

using YearlessKey = std::tuple<int, int, int, int, int, int, int, int, int>;

// The device is part of the key, so equal readings of two devices are not taken for copies.
YearlessKey KeyOf(const StoredRecord& s) {
    const HistoryRecord& r = s.record;
    return {r.month, r.day, r.hour, r.minute, r.second, r.data0, r.data1, r.data7, s.device};
}

}  // namespace

MendPlan PlanMend(std::span<const StoredRecord> byTime, const LocalDateTime& now) {
    MendPlan plan;
    // The latest of each record equal but for the year, by index.
    std::map<YearlessKey, std::size_t> latest;
    std::map<YearlessKey, int> copies;
    for (std::size_t i = 0; i < byTime.size(); ++i) {
        const YearlessKey key = KeyOf(byTime[i]);
        // Time order makes the last index written the copy with the latest year.
        latest[key] = i;
        ++copies[key];
    }
    std::vector<bool> removed(byTime.size(), false);
    for (std::size_t i = 0; i < byTime.size(); ++i) {
        if (latest[KeyOf(byTime[i])] != i) {
            removed[i] = true;
            plan.removed.push_back(byTime[i]);
        }
    }
    const std::int64_t latestAllowed = SecondsOf(now) + kSecondsPerDay;
    for (std::size_t i = 0; i < byTime.size(); ++i) {
        // Only the last record of a removed run can have the ring's new records right after it.
        const bool endsRun = removed[i] && (i + 1 == byTime.size() || !removed[i + 1]);
        if (!endsRun) continue;
        const std::size_t twin = latest[KeyOf(byTime[i])];
        const int shift = byTime[twin].record.year - byTime[i].record.year;
        // The record after the kept copy, which the moved ones must precede.
        std::size_t after = twin + 1;
        while (after < byTime.size() && removed[after]) ++after;
        std::int64_t previous = SecondsOf(byTime[i].record);
        for (std::size_t j = i + 1; j < byTime.size(); ++j) {
            const StoredRecord& stray = byTime[j];
            if (removed[j] || copies[KeyOf(stray)] > 1 || stray.device != byTime[i].device) break;
            const std::int64_t at = SecondsOf(stray.record);
            if (at - previous > kRingGap) break;
            HistoryRecord target = stray.record;
            target.year += shift;
            // A leap day may have no counterpart: 29.02.2024 moved by one year would be
            // 29.02.2025. The walk ends there, and what follows keeps its year.
            if (!IsCalendarDate(DateOf(target))) break;
            const std::int64_t targetAt = SecondsOf(target);
            if (target <= byTime[twin].record || targetAt > latestAllowed) break;
            if (after < byTime.size() && !(target < byTime[after].record)) break;
            plan.moved.emplace_back(stray, target);
            // The gap is measured from the stray's old time, as the next one still carries the old
            // year too.
            previous = at;
        }
    }
    return plan;
}
