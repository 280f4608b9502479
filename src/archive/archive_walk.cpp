/*
 * Sorts ring slots into states and lists them once around the ring, newest first. WalkArchive
 * calls StateOfSlot for each slot and keeps the state beside the record and its time key, so users
 * of the rows need not classify them again. The name functions turn a state into fixed text.
 */
#include "archive/archive_walk.h"

SlotState StateOfSlot(const ArchiveImage& image, int slot) {
    const ArchiveRecord& record = image.Ring[static_cast<std::size_t>(slot)];
    // This comes before the marker test because an empty slot has Data0 0xFF too.
    if (record == ArchiveRecord{}) return SlotState::Empty;
    if (!image.IsNeverFilled() && record.Data0 == 0xFF) {
        const int first = image.NextWriteOffset / kRecordSize;
        // Counted forwards round the ring, so the markers may run across its end: with first at
        // 1022, slot 1 is (1 - 1022 + 1024) % 1024 = 3 away, the last of the four.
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
        // Position 1 is the newest slot itself; when that is slot 0, position 2 wraps to 1023.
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
    return "empty";
}

const char* SlotStateText(SlotState state) {
    switch (state) {
        case SlotState::Valid:
            return "запись";
        case SlotState::Invalid:
            return "неверная запись";
        case SlotState::Marker:
            return "маркер конца";
        case SlotState::Empty:
            break;
    }
    return "пустой слот";
}
