// Loading any archive file and merging any device archive into it, as the
// read command does.
//
// Input: the file, then the device, then how the read ends.
//   bytes 0..8195      the archive file as read from disk (a shorter input
//                      is a short file)
//   bytes 8196..16387  the device's 64 blocks, newest first; missing bytes
//                      are 0xFF, as in a device that has recorded nothing
//   byte 16388         if present and n = byte % 65 is not 0: the request
//                      for block n fails, as after an exchange error
//
// Invariants:
// - A file is refused exactly when it is damaged, and refusing leaves the
//   image as it was.
// - NextWriteOffset is -1 or a multiple of 8 from 0 to 8184 after loading,
//   after every block and after the append.
// - A never-filled file holds the blocks taken so far from slot 1023 down,
//   and its NextWriteOffset is 8192 - 128 x (blocks taken), wrapped to 0.
// - In a filled file the append moves NextWriteOffset on by the records
//   staged and changes no slot outside them and their four end markers; an
//   exchange error changes nothing.
// - The written image loads again, to the same records and offset.
// - Twice the same archive: once a read has gone to its end (all 64 blocks
//   answered, or stopped at the newest stored record), reading the same
//   device archive again finds its newest stored record at block 1, record
//   1: nothing is staged and the image stays byte for byte the same. A read
//   cut short by an exchange error gives no such promise (a never-filled file
//   is then filled from the slot before its oldest record, which the device
//   does not hold), so after one the check follows a complete read.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <span>

#include "archive/archive_format.h"
#include "archive/archive_merge.h"
#include "fuzz_support.h"

namespace {

constexpr std::size_t kDeviceBytes = kBlockCount * kBlockBytes;  // 8192
constexpr std::size_t kInputSize = kArchiveFileSize + kDeviceBytes;

using DeviceArchive = std::array<std::uint8_t, kDeviceBytes>;

std::span<const std::uint8_t, kBlockBytes> Block(const DeviceArchive& device, int block) {
    return std::span<const std::uint8_t, kBlockBytes>(
        device.data() + static_cast<std::size_t>(block - 1) * kBlockBytes, kBlockBytes);
}

ArchiveRecord DeviceRecord(const DeviceArchive& device, int position) {
    return RecordFromBytes(device.data() + static_cast<std::size_t>(position) * kRecordSize);
}

struct MergeRun {
    bool matched = false;
    bool failed = false;
    int blocksTaken = 0;
    int staged = 0;
    bool matchedAtFirstRecord = false;
};

// The read command's block loop and append; failAt 0 lets every block come.
MergeRun Merge(ArchiveImage& image, const DeviceArchive& device, int failAt) {
    const ArchiveImage before = image;
    ArchiveMerge merge(image);
    MergeRun run;
    for (int block = 1; block <= kBlockCount; ++block) {
        if (block == failAt) {
            run.failed = true;
            break;
        }
        const bool matched = merge.TakeBlock(block, Block(device, block));
        run.blocksTaken = block;
        FUZZ_CHECK(IsValidNextWriteOffset(image.NextWriteOffset));
        FUZZ_CHECK(!image.IsNeverFilled());
        if (merge.WasNeverFilled()) {
            FUZZ_CHECK(!matched);
            FUZZ_CHECK(image.NextWriteOffset == (kRingBytes - block * kBlockBytes) % kRingBytes);
        }
        if (matched) {
            run.matched = true;
            run.matchedAtFirstRecord = block == 1 && merge.StagedBlocks() == 0;
            break;
        }
    }
    if (merge.StagedBlocks() != 0) {
        FUZZ_CHECK(merge.StagedInLastBlock() >= 1 && merge.StagedInLastBlock() <= kRecordsPerBlock);
        run.staged = (merge.StagedBlocks() - 1) * kRecordsPerBlock + merge.StagedInLastBlock();
    }
    if (!run.failed) merge.AppendStaged();
    FUZZ_CHECK(IsValidNextWriteOffset(image.NextWriteOffset));
    FUZZ_CHECK(!image.IsNeverFilled());

    if (merge.WasNeverFilled()) {
        // Slot 1023 - p holds device record p in its stored form; the device's
        // four oldest become the end markers.
        const int taken = run.blocksTaken * kRecordsPerBlock;
        for (int p = 0; p < taken; ++p) {
            ArchiveRecord expected = ToStoredForm(DeviceRecord(device, p));
            if (p >= kRingSlots - kEndMarkerCount) expected.Data0 = 0xFF;
            FUZZ_CHECK(image.Ring[static_cast<std::size_t>(kRingSlots - 1 - p)] == expected);
        }
        for (int slot = 0; slot < kRingSlots - taken; ++slot) {
            FUZZ_CHECK(image.Ring[static_cast<std::size_t>(slot)] ==
                       before.Ring[static_cast<std::size_t>(slot)]);
        }
        return run;
    }

    if (run.failed || run.staged == 0) {
        FUZZ_CHECK(image.NextWriteOffset == before.NextWriteOffset);
        FUZZ_CHECK(image.Ring == before.Ring);
        return run;
    }
    FUZZ_CHECK(image.NextWriteOffset ==
               (before.NextWriteOffset + run.staged * kRecordSize) % kRingBytes);
    // The appended records, newest last, then the four end markers.
    const int firstSlot = before.NextWriteOffset / kRecordSize;
    const int touched = std::min(run.staged + kEndMarkerCount, kRingSlots);
    for (int i = touched; i < kRingSlots; ++i) {
        const auto slot = static_cast<std::size_t>((firstSlot + i) % kRingSlots);
        FUZZ_CHECK(image.Ring[slot] == before.Ring[slot]);
    }
    const ArchiveRecord newest = ToStoredForm(DeviceRecord(device, 0));
    FUZZ_CHECK(image.Newest() == newest);
    return run;
}

void CheckWrittenImageLoads(const ArchiveImage& image) {
    const auto bytes = image.Bytes();
    FUZZ_CHECK(!IsDamaged(bytes));
    ArchiveImage again;
    FUZZ_CHECK(again.Load(bytes));
    FUZZ_CHECK(again.NextWriteOffset == image.NextWriteOffset);
    FUZZ_CHECK(again.Ring == image.Ring);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> input(data, size);
    const auto file = input.first(std::min<std::size_t>(size, kArchiveFileSize));

    ArchiveImage image;
    image.Ring[7].Data1 = 0x5A;  // something for a refused load to leave alone
    const ArchiveImage untouched = image;
    if (!image.Load(file)) {
        FUZZ_CHECK(IsDamaged(file));
        FUZZ_CHECK(image.Ring == untouched.Ring &&
                   image.NextWriteOffset == untouched.NextWriteOffset);
        return 0;
    }
    FUZZ_CHECK(!IsDamaged(file));
    FUZZ_CHECK(IsValidNextWriteOffset(image.NextWriteOffset));
    FUZZ_CHECK(std::equal(file.begin(), file.end(), image.Bytes().begin()));

    DeviceArchive device;
    device.fill(0xFF);
    if (size > kArchiveFileSize) {
        const auto given = input.subspan(kArchiveFileSize);
        std::copy_n(given.begin(), std::min(given.size(), kDeviceBytes), device.begin());
    }
    const int failAt = size > kInputSize ? input[kInputSize] % (kBlockCount + 1) : 0;

    MergeRun first = Merge(image, device, failAt);
    CheckWrittenImageLoads(image);
    if (first.failed) {
        // The next read, which goes to its end.
        first = Merge(image, device, 0);
        FUZZ_CHECK(!first.failed);
        CheckWrittenImageLoads(image);
    }

    const ArchiveImage afterFirst = image;
    const MergeRun second = Merge(image, device, 0);
    FUZZ_CHECK(second.matchedAtFirstRecord);
    FUZZ_CHECK(second.staged == 0);
    FUZZ_CHECK(image.Bytes() == afterFirst.Bytes());
    return 0;
}
