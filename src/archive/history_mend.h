#pragma once

// Mending a history that an earlier version's year rule spoiled: it sent a
// whole ring a year back when the device's newest record lay after the
// moment of the read (a device clock a little ahead at midnight), so the
// history kept the records it already had a second time, a year earlier,
// and the ring's new records only there. Pure: the store applies the plan.

#include <cstdint>
#include <span>
#include <vector>

#include "archive/history_record.h"
#include "platform/clock.h"

// A record as the history stores it: with the device that sent it (0 when
// not known: an imported file, or a record kept before the history knew
// devices) and the read that brought it (0 when not known).
struct StoredRecord {
    HistoryRecord record;
    int device = 0;
    std::int64_t read = 0;
};

struct MendPlan {
    // Records equal to another but for the year, to be taken out.
    std::vector<StoredRecord> removed;
    // The spoiled ring's new records, each with the year it should have.
    std::vector<std::pair<StoredRecord, HistoryRecord>> moved;

    bool Empty() const { return removed.empty() && moved.empty(); }
};

// The plan for records in time order. Of records equal but for the year
// (day, month, time of day, data and device), the one in the latest year
// stays: the old rule only ever moved records back. The records that
// directly follow a run of removed ones, as the rest of the same spoiled
// ring, move by the same number of years, while each follows the one
// before it within two days and lands after the kept copy of the run's last
// record, before the record that follows that copy, and no more than a day
// after `now`.
MendPlan PlanMend(std::span<const StoredRecord> byTime, const LocalDateTime& now);
