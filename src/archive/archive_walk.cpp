/*
 * Classifies ring slots and lists them from the newest backwards, for summaries and the CSV dump.
 * WalkArchive takes its starting slot from NextWriteOffset and asks StateOfSlot about each slot,
 * so the rows already carry the state and time key that WalkCsv prints.
 */
#include "archive/archive_walk.h"

#include <cstdio>

SlotState StateOfSlot(const ArchiveImage& image, int slot) {
    const ArchiveRecord& record = image.Ring[static_cast<std::size_t>(slot)];
    // Comes before the marker test because an empty slot also has 0xFF in Data0.
    if (record == ArchiveRecord{}) return SlotState::Empty;
    if (!image.IsNeverFilled() && record.Data0 == 0xFF) {
        const int first = image.NextWriteOffset / kRecordSize;
        // Counts forward from the next write slot, across the ring's end: with first at 1022, slot
        // 1 is at distance 3 and can be a marker, slot 2 at 4 cannot.
        const int distance = (slot - first + kRingSlots) % kRingSlots;
        if (distance < kEndMarkerCount) return SlotState::Marker;
    }
    return IsValidRecord(record) ? SlotState::Valid : SlotState::Invalid;
}

std::vector<WalkRow> WalkArchive(const ArchiveImage& image) {
    std::vector<WalkRow> rows;
    if (image.IsNeverFilled()) return rows;
    rows.reserve(kRingSlots);
    const int newest = NewestSlotOffset(image.NextWriteOffset) / kRecordSize;
    for (int position = 1; position <= kRingSlots; ++position) {
        // Adding the ring size keeps the index from going negative: with the newest in slot 5,
        // position 7 gives 1023.
        const int slot = (newest - (position - 1) + kRingSlots) % kRingSlots;
        WalkRow row;
        row.position = position;
        row.slot = slot;
        row.record = image.Ring[static_cast<std::size_t>(slot)];
        row.state = StateOfSlot(image, slot);
        // A fresh key per slot: FormatRecordTime leaves it empty for a slot
        // whose time fields are all 255.
        char key[kTimeKeySize] = {};
        const ArchiveRecord& r = row.record;
        FormatRecordTime(r.Hour, r.Minute, r.Second, r.Day, r.Month, key);
        row.timeKey = key;
        rows.push_back(std::move(row));
    }
    return rows;
}

const char* SlotStateName(SlotState state) {
    switch (state) {
        case SlotState::Valid:
            return "valid";
        case SlotState::Invalid:
            return "invalid";
        case SlotState::Marker:
            return "marker";
        case SlotState::Empty:
            break;
    }
    // Reached through the Empty case, and also by a value outside the enum.
    return "empty";
}

std::string WalkCsv(const std::vector<WalkRow>& rows) {
    std::string out = "position,slot,time,Data0,Data1,Second,Minute,Hour,Day,Month,Data7,state\n";
    out.reserve(out.size() + rows.size() * 64);
    for (const WalkRow& row : rows) {
        const ArchiveRecord& r = row.record;
        char line[128];
        // With a 14-character time key the longest line is 57 characters, within both the buffer
        // and the 64 reserved per row.
        std::snprintf(line, sizeof line, "%d,%d,%s,%02X,%02X,%02X,%02X,%02X,%02X,%02X,%02X,%s\n",
                      row.position, row.slot, row.timeKey.c_str(), r.Data0, r.Data1, r.Second,
                      r.Minute, r.Hour, r.Day, r.Month, r.Data7, SlotStateName(row.state));
        out += line;
    }
    return out;
}
