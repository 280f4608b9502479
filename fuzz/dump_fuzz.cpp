// The dump of any file, as `orbi3-cli dump` reads it: the first 8196 bytes,
// refused when damaged, else every record in both formats.
//
// Input: the file.
//
// Invariants:
// - A never-filled file dumps as the header alone.
// - A filled one dumps as the header and 1024 lines, newest first, one per
//   slot once around the ring; a table line keeps its columns whatever the
//   bytes (the time key never widens), a CSV line has its 12 fields; each
//   line shows the slot's 8 bytes and one of the four states.
// - The simulator, which loads an archive file with code of its own,
//   accepts an 8196-byte file exactly when the reader does and gives the
//   same records in the same order.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "archive/archive_format.h"
#include "archive/archive_walk.h"
#include "cli/dump.h"
#include "fuzz_support.h"
#include "sim/simulator.h"

namespace {

std::vector<std::string_view> Lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const auto end = text.find('\n');
        FUZZ_CHECK(end != std::string_view::npos);  // every line ends
        lines.push_back(text.substr(0, end));
        text.remove_prefix(end + 1);
    }
    return lines;
}

bool IsStateName(std::string_view name) {
    return name == "valid" || name == "invalid" || name == "marker" || name == "empty";
}

// The byte as two upper-case hex digits.
bool ShowsByte(std::string_view text, std::uint8_t byte) {
    constexpr char kDigits[] = "0123456789ABCDEF";
    return text.size() == 2 && text[0] == kDigits[byte >> 4] && text[1] == kDigits[byte & 0x0F];
}

// The slot that dump position 1..1024 shows: the newest, then backwards.
int SlotAtPosition(const ArchiveImage& image, int position) {
    const int newest = NewestSlotOffset(image.NextWriteOffset) / kRecordSize;
    return ((newest - (position - 1)) % kRingSlots + kRingSlots) % kRingSlots;
}

void CheckTable(const ArchiveImage& image, const std::vector<std::string_view>& lines) {
    // "position  slot  time            D0 D1 ... D7  state": 31 columns of
    // position, slot and time key, then " XX" for each byte, two blanks and
    // the state.
    constexpr std::size_t kBytesColumn = 32;
    constexpr std::size_t kStateColumn = kBytesColumn - 1 + 3 * kRecordSize + 2;
    for (int position = 1; position <= kRingSlots; ++position) {
        const std::string_view line = lines[static_cast<std::size_t>(position)];
        FUZZ_CHECK(line.size() > kStateColumn);
        FUZZ_CHECK(IsStateName(line.substr(kStateColumn)));
        std::uint8_t bytes[kRecordSize];
        RecordToBytes(image.Ring[static_cast<std::size_t>(SlotAtPosition(image, position))], bytes);
        for (int i = 0; i < kRecordSize; ++i) {
            const std::size_t column = kBytesColumn + 3 * static_cast<std::size_t>(i);
            FUZZ_CHECK(line[column - 1] == ' ');
            FUZZ_CHECK(ShowsByte(line.substr(column, 2), bytes[i]));
        }
    }
}

void CheckCsv(const ArchiveImage& image, const std::vector<std::string_view>& lines) {
    for (int position = 1; position <= kRingSlots; ++position) {
        const std::string_view line = lines[static_cast<std::size_t>(position)];
        FUZZ_CHECK(std::count(line.begin(), line.end(), ',') == 11);
        const int slot = SlotAtPosition(image, position);
        char prefix[32];
        const int length = std::snprintf(prefix, sizeof prefix, "%d,%d,", position, slot);
        FUZZ_CHECK(line.substr(0, static_cast<std::size_t>(length)) == prefix);
        FUZZ_CHECK(IsStateName(line.substr(line.rfind(',') + 1)));
    }
}

void CheckWithSimulator(std::span<const std::uint8_t> file, const ArchiveImage* image) {
    sim::Archive archive;
    try {
        archive = sim::ArchiveFromFileBytes(file);
    } catch (const std::runtime_error&) {
        FUZZ_CHECK(image == nullptr);
        return;
    }
    FUZZ_CHECK(image != nullptr);
    if (image->IsNeverFilled()) {
        FUZZ_CHECK(archive == sim::EmptyArchive());
        return;
    }
    for (int position = 1; position <= kRingSlots; ++position) {
        std::uint8_t slot[kRecordSize];
        RecordToBytes(image->Ring[static_cast<std::size_t>(SlotAtPosition(*image, position))],
                      slot);
        const auto record = sim::RecordAt(archive, position - 1);
        FUZZ_CHECK(std::equal(record.begin(), record.end(), slot));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> whole(data, size);
    // The dump reads no more than an archive file holds.
    const auto file = whole.first(std::min<std::size_t>(size, kArchiveFileSize));
    ArchiveImage image;
    const bool loaded = image.Load(file);
    if (size == static_cast<std::size_t>(kArchiveFileSize)) {
        CheckWithSimulator(file, loaded ? &image : nullptr);
    }
    if (!loaded) return 0;

    for (const cli::DumpFormat format : {cli::DumpFormat::Table, cli::DumpFormat::Csv}) {
        const std::string text = cli::DumpImage(image, format);
        const std::vector<std::string_view> lines = Lines(text);
        if (image.IsNeverFilled()) {
            FUZZ_CHECK(lines.size() == 1);
            continue;
        }
        FUZZ_CHECK(lines.size() == 1 + static_cast<std::size_t>(kRingSlots));
        if (format == cli::DumpFormat::Table) {
            CheckTable(image, lines);
        } else {
            CheckCsv(image, lines);
        }
    }
    for (int slot = 0; slot < kRingSlots; ++slot) {
        const SlotState state = StateOfSlot(image, slot);
        const ArchiveRecord& record = image.Ring[static_cast<std::size_t>(slot)];
        if (record == ArchiveRecord{}) FUZZ_CHECK(state == SlotState::Empty);
        if (state == SlotState::Valid) FUZZ_CHECK(IsValidRecord(record));
    }
    return 0;
}
