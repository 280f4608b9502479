#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "archive/archive_format.h"

// The device delivers its archive as 64 blocks of 16 records, newest first.
inline constexpr int kBlockCount = 64;
inline constexpr int kRecordsPerBlock = 16;
inline constexpr int kBlockBytes = kRecordsPerBlock * kRecordSize;  // 128

// Merges a device archive, block by block, into a loaded image. A
// never-filled image takes every record, filling the ring backwards from
// slot 1023; a filled image stages the records newer than its newest
// stored record and appends them, oldest first, once reading has stopped.
class ArchiveMerge {
  public:
    // Takes the newest stored record of a filled image; turns a never-filled
    // image into a filled one with NextWriteOffset 0.
    explicit ArchiveMerge(ArchiveImage& image);

    bool WasNeverFilled() const { return neverFilled_; }

    // Handles block 1 to 64. True when the newest stored record was found
    // again in it: no further block is wanted.
    bool TakeBlock(int block, std::span<const std::uint8_t, kBlockBytes> bytes);

    // Appends the staged records oldest first and writes the end markers
    // after them; nothing when none is staged or the image was never filled.
    // Runs after the last block or a match, not after an exchange failure.
    void AppendStaged();

    // The number of the block holding the last staged record, and that
    // record's number within it; 0 and 0 when nothing is staged.
    int StagedBlocks() const { return stagedBlocks_; }
    int StagedInLastBlock() const { return stagedInLastBlock_; }

    // The valid records (as the walk through the ring judges them) that the
    // read brought into the image and that are still in it: end markers,
    // empty and invalid records, and appended records that markers
    // overwrote do not count.
    int Appended() const;
    // The slots that the records taken into the image and still in it
    // occupy, valid or not, and the slot of the newest of them, -1 when
    // there is none; the others precede it in the ring.
    int TakenSlots() const { return takenSlots_; }
    int NewestAppendedSlot() const { return newestAppendedSlot_; }

  private:
    ArchiveImage& image_;
    bool neverFilled_ = false;
    char newestKey_[kTimeKeySize] = {};
    char deviceKey_[kTimeKeySize] = {};
    std::uint8_t newestData0_ = 0;
    std::uint8_t newestData1_ = 0;
    std::array<ArchiveRecord, kBlockCount * kRecordsPerBlock> staged_{};
    int stagedBlocks_ = 0;
    int stagedInLastBlock_ = 0;
    int takenSlots_ = 0;
    int newestAppendedSlot_ = -1;
};
