#include "dump.h"

#include <cstdio>

namespace cli {

namespace {

const char* StateName(SlotState state) {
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

bool AllBytesFF(const ArchiveRecord& record) { return record == ArchiveRecord{}; }

std::string TimeKey(const ArchiveRecord& record) {
    // A fresh key per slot: a slot without a time of its own shows none,
    // rather than the key of the slot before it.
    char key[kTimeKeySize] = {};
    FormatRecordTime(record.Hour, record.Minute, record.Second, record.Day, record.Month, key);
    return key;
}

}  // namespace

SlotState StateOfSlot(const ArchiveImage& image, int slot) {
    const ArchiveRecord& record = image.Ring[static_cast<std::size_t>(slot)];
    if (AllBytesFF(record)) return SlotState::Empty;
    if (!image.IsNeverFilled() && record.Data0 == 0xFF) {
        const int first = image.NextWriteOffset / kRecordSize;
        const int distance = (slot - first + kRingSlots) % kRingSlots;
        if (distance < kEndMarkerCount) return SlotState::Marker;
    }
    return IsValidRecord(record) ? SlotState::Valid : SlotState::Invalid;
}

std::string DumpImage(const ArchiveImage& image, DumpFormat format) {
    std::string out = format == DumpFormat::Csv
                          ? "position,slot,time,Data0,Data1,Second,Minute,Hour,Day,Month,Data7,"
                            "state\n"
                          : "position  slot  time            "
                            "D0 D1 Se Mi Ho Dy Mo D7  state\n";
    if (image.IsNeverFilled()) return out;

    const int newest = NewestSlotOffset(image.NextWriteOffset) / kRecordSize;
    for (int position = 1; position <= kRingSlots; ++position) {
        const int slot = (newest - (position - 1) + kRingSlots) % kRingSlots;
        const ArchiveRecord& record = image.Ring[static_cast<std::size_t>(slot)];
        const std::uint8_t bytes[kRecordSize] = {record.Data0,  record.Data1, record.Second,
                                                 record.Minute, record.Hour,  record.Day,
                                                 record.Month,  record.Data7};
        const std::string key = TimeKey(record);
        const char* const separator = format == DumpFormat::Csv ? "," : " ";
        char line[160];
        if (format == DumpFormat::Csv) {
            std::snprintf(line, sizeof line, "%d,%d,%s", position, slot, key.c_str());
        } else {
            std::snprintf(line, sizeof line, "%8d  %4d  %-14s ", position, slot, key.c_str());
        }
        out += line;
        for (std::uint8_t byte : bytes) {
            std::snprintf(line, sizeof line, "%s%02X", separator, byte);
            out += line;
        }
        out += format == DumpFormat::Csv ? "," : "  ";
        out += StateName(StateOfSlot(image, slot));
        out += '\n';
    }
    return out;
}

}  // namespace cli
