#include "archive/archive_merge.h"

#include <algorithm>
#include <cstring>

#include "archive/archive_walk.h"

namespace {

// The device's four oldest records, records 13 to 16 of block 64, become the
// end markers of a never-filled file.
constexpr int kFirstMarkerRecord = kRecordsPerBlock - kEndMarkerCount + 1;

// Only the time of day, "hh:mm:ss", takes part in recognising a record.
constexpr std::size_t kTimeOfDayLength = 8;

}  // namespace

ArchiveMerge::ArchiveMerge(ArchiveImage& image) : image_(image) {
    if (image_.IsNeverFilled()) {
        neverFilled_ = true;
        image_.NextWriteOffset = 0;
        return;
    }
    const ArchiveRecord& newest = image_.Newest();
    FormatRecordTime(newest.Hour, newest.Minute, newest.Second, newest.Day, newest.Month,
                     newestKey_);
    newestData0_ = newest.Data0;
    newestData1_ = newest.Data1;
}

bool ArchiveMerge::TakeBlock(int block, std::span<const std::uint8_t, kBlockBytes> bytes) {
    for (int record = 1; record <= kRecordsPerBlock; ++record) {
        ArchiveRecord stored =
            ToStoredForm(RecordFromBytes(bytes.data() + (record - 1) * kRecordSize));
        if (neverFilled_) {
            // The ring fills backwards from slot 1023, newest record first.
            image_.NextWriteOffset -= kRecordSize;
            if (image_.NextWriteOffset < 0) image_.NextWriteOffset = kRingBytes - kRecordSize;
            if (block == kBlockCount && record >= kFirstMarkerRecord) {
                stored.Data0 = 0xFF;
            } else {
                ++takenSlots_;
            }
            if (newestAppendedSlot_ < 0) newestAppendedSlot_ = image_.NextWriteOffset / kRecordSize;
            image_.SlotAt(image_.NextWriteOffset) = stored;
            continue;
        }
        // The device key keeps the last key written into it when a record
        // carries no time at all.
        FormatRecordTime(stored.Hour, stored.Minute, stored.Second, stored.Day, stored.Month,
                         deviceKey_);
        if (std::memcmp(deviceKey_, newestKey_, kTimeOfDayLength) == 0 &&
            stored.Data0 == newestData0_ && stored.Data1 == newestData1_) {
            return true;
        }
        const int position = (block - 1) * kRecordsPerBlock + (record - 1);
        staged_[static_cast<std::size_t>(position)] = stored;
        stagedBlocks_ = block;
        stagedInLastBlock_ = record;
    }
    return false;
}

void ArchiveMerge::AppendStaged() {
    if (neverFilled_ || stagedBlocks_ == 0) return;
    // Staged records are those before the match, positions 0 to the last;
    // the oldest of them goes in first.
    const int last = (stagedBlocks_ - 1) * kRecordsPerBlock + (stagedInLastBlock_ - 1);
    for (int position = last; position >= 0; --position) {
        image_.Append(staged_[static_cast<std::size_t>(position)]);
    }
    // A ring holds at most 1020 records before the markers; the markers
    // overwrite the oldest of a longer append.
    takenSlots_ = std::min(last + 1, kRingSlots - kEndMarkerCount);
    newestAppendedSlot_ = NewestSlotOffset(image_.NextWriteOffset) / kRecordSize;
    image_.WriteEndMarkers();
}

int ArchiveMerge::Appended() const {
    if (newestAppendedSlot_ < 0) return 0;
    // Counted as the viewer and the dump count, so that all three agree.
    int valid = 0;
    for (int i = 0; i < takenSlots_; ++i) {
        const int slot = (newestAppendedSlot_ - i + kRingSlots) % kRingSlots;
        if (StateOfSlot(image_, slot) == SlotState::Valid) ++valid;
    }
    return valid;
}
