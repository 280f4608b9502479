#pragma once

#include <string>
#include <vector>

#include "archive/archive_format.h"

// What a ring slot holds.
enum class SlotState {
    Valid,    // a record with a valid time
    Invalid,  // a record whose time is not valid (Data0 0xFF, or an all-zero record)
    Marker,   // an end marker: Data0 0xFF in one of the four slots from NextWriteOffset on
    Empty,    // never written: all 8 bytes 0xFF
};

// One slot as the walk from the newest record meets it.
struct WalkRow {
    int position = 0;  // 1 = the newest record, 1024 = the oldest slot
    int slot = 0;      // 0 to 1023
    ArchiveRecord record;
    SlotState state = SlotState::Empty;
    // "hh:mm:ss dd.mm"; empty when the five time fields are all 255, so that
    // a slot without a time of its own shows none rather than another's.
    std::string timeKey;
};

// Empty: all 8 bytes 0xFF. Marker: Data0 0xFF in one of the four slots from
// NextWriteOffset on, where a read leaves its end markers. Otherwise the
// record's validity decides.
SlotState StateOfSlot(const ArchiveImage& image, int slot);

// The slots from the newest record backwards once around the ring, in the
// ring's own order: no year is stored, so dates cannot order records. A
// never-filled image has no newest record and gives no rows.
std::vector<WalkRow> WalkArchive(const ArchiveImage& image);

// "valid", "invalid", "marker" or "empty", as the dump prints them.
const char* SlotStateName(SlotState state);

// "запись", "неверная запись", "маркер конца" or "пустой слот", as the
// viewer and the spreadsheet export name them.
const char* SlotStateText(SlotState state);
