// The dump of any file, as `orbi3-cli dump` reads it: the first 8196 bytes,
// refused when damaged, else every record in both formats.
//
// Input: the file.
//
// Invariants:
// - A never-filled file dumps as the header alone.
// - A filled one dumps as the header and 1024 lines, newest first, one per
//   slot once around the ring; a table line keeps the columns of the
//   column table whatever the bytes (the time key never widens), a CSV
//   line has its 12 fields; each line shows the slot's 8 bytes and one of
//   the four states, in Russian words in the table and English names in
//   the CSV.
// - The spreadsheet export of the same rows says what the CSV says, cell
//   for cell, in its own notation: decimal bytes, Russian states.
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
#include "archive/record_columns.h"
#include "cli/dump.h"
#include "fuzz_support.h"
#include "sim/simulator.h"

namespace {

std::vector<std::string_view> Lines(std::string_view text, std::string_view end = "\n") {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const auto at = text.find(end);
        FUZZ_CHECK(at != std::string_view::npos);  // every line ends
        lines.push_back(text.substr(0, at));
        text.remove_prefix(at + end.size());
    }
    return lines;
}

std::vector<std::string_view> Cells(std::string_view line, char separator) {
    std::vector<std::string_view> cells;
    for (auto at = line.find(separator); at != std::string_view::npos; at = line.find(separator)) {
        cells.push_back(line.substr(0, at));
        line.remove_prefix(at + 1);
    }
    cells.push_back(line);
    return cells;
}

bool IsStateName(std::string_view name) {
    return name == "valid" || name == "invalid" || name == "marker" || name == "empty";
}

// The table's words for the states.
bool IsStateWord(std::string_view word) {
    return word == "запись" || word == "неверная" || word == "маркер" || word == "пусто";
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

// Where each column's cell starts on a table line, from the dump layouts of
// the column table: every cell after its gap, padded to its width. What
// comes before the state is ASCII, so characters and bytes agree there.
std::vector<std::size_t> TableColumnStarts() {
    std::vector<std::size_t> starts;
    std::size_t at = 0;
    for (const RecordColumn* column : ColumnsOf(ColumnSet::Full)) {
        at += static_cast<std::size_t>(column->dump.gap);
        starts.push_back(at);
        at += static_cast<std::size_t>(column->dump.width);
    }
    return starts;
}

void CheckTable(const ArchiveImage& image, const std::vector<std::string_view>& lines) {
    const std::vector<const RecordColumn*> columns = ColumnsOf(ColumnSet::Full);
    const std::vector<std::size_t> starts = TableColumnStarts();
    for (int position = 1; position <= kRingSlots; ++position) {
        const std::string_view line = lines[static_cast<std::size_t>(position)];
        std::uint8_t bytes[kRecordSize];
        RecordToBytes(image.Ring[static_cast<std::size_t>(SlotAtPosition(image, position))], bytes);
        int byte = 0;
        for (std::size_t i = 0; i < columns.size(); ++i) {
            const std::size_t start = starts[i];
            const auto width = static_cast<std::size_t>(columns[i]->dump.width);
            FUZZ_CHECK(line.size() > start);
            FUZZ_CHECK(start == 0 || line[start - 1] == ' ');
            switch (columns[i]->kind) {
                case CellKind::Byte:
                    // Two hex digits at the right of the column.
                    FUZZ_CHECK(width >= 2);
                    FUZZ_CHECK(line.substr(start, width - 2).find_first_not_of(' ') ==
                               std::string_view::npos);
                    FUZZ_CHECK(ShowsByte(line.substr(start + width - 2, 2), bytes[byte++]));
                    break;
                case CellKind::State:
                    FUZZ_CHECK(i + 1 == columns.size());
                    FUZZ_CHECK(IsStateWord(line.substr(start)));
                    break;
                case CellKind::Number:
                case CellKind::Time:
                    break;
            }
        }
        FUZZ_CHECK(byte == kRecordSize);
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

// The byte that two hex digits or a decimal number stand for; -1 for other text.
int ByteOf(std::string_view text, int base) {
    if (text.empty() || text.size() > 3) return -1;
    int value = 0;
    for (const char c : text) {
        const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : 99;
        if (digit >= base) return -1;
        value = value * base + digit;
    }
    return value <= 255 ? value : -1;
}

void CheckSpreadsheet(const std::vector<WalkRow>& rows,
                      const std::vector<std::string_view>& csvLines) {
    const std::string sheet = SpreadsheetCsv(rows);
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    FUZZ_CHECK(std::string_view(sheet).substr(0, 3) == kByteOrderMark);
    const std::vector<std::string_view> lines =
        Lines(std::string_view(sheet).substr(kByteOrderMark.size()), "\r\n");
    FUZZ_CHECK(lines.size() == csvLines.size());
    const std::vector<const RecordColumn*> columns = ColumnsOf(ColumnSet::Full);
    for (std::size_t line = 1; line < lines.size(); ++line) {
        const std::vector<std::string_view> ours = Cells(lines[line], ';');
        const std::vector<std::string_view> csv = Cells(csvLines[line], ',');
        FUZZ_CHECK(ours.size() == columns.size() && csv.size() == columns.size());
        for (std::size_t i = 0; i < columns.size(); ++i) {
            switch (columns[i]->kind) {
                case CellKind::Byte:
                    FUZZ_CHECK(csv[i].size() == 2 && ByteOf(csv[i], 16) >= 0);
                    FUZZ_CHECK(ByteOf(ours[i], 10) == ByteOf(csv[i], 16));
                    break;
                case CellKind::State: {
                    const SlotState state = rows[line - 1].state;
                    FUZZ_CHECK(csv[i] == SlotStateName(state));
                    FUZZ_CHECK(ours[i] == SlotStateText(state));
                    break;
                }
                case CellKind::Number:
                case CellKind::Time:
                    FUZZ_CHECK(ours[i] == csv[i]);
                    break;
            }
        }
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
            CheckSpreadsheet(WalkArchive(image), lines);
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
