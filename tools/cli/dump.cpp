#include "dump.h"

#include <algorithm>
#include <string>
#include <vector>

#include "archive/archive_walk.h"
#include "archive/record_columns.h"

namespace cli {

namespace {

// Characters, not bytes: the headers are Russian in UTF-8.
int CharacterCount(const std::string& text) {
    int count = 0;
    for (const char byte : text) count += (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
    return count;
}

// One line of the table: each cell after its gap, padded to its width.
template <typename CellOf>
std::string TableLine(const std::vector<const RecordColumn*>& columns, CellOf cell) {
    std::string line;
    for (const RecordColumn* column : columns) {
        line.append(static_cast<std::size_t>(column->dump.gap), ' ');
        const std::string text = cell(*column);
        const std::size_t pad =
            static_cast<std::size_t>(std::max(0, column->dump.width - CharacterCount(text)));
        if (!IsText(column->kind)) line.append(pad, ' ');
        line += text;
        if (IsText(column->kind)) line.append(pad, ' ');
    }
    return line + '\n';
}

}  // namespace

std::string DumpImage(const ArchiveImage& image, DumpFormat format) {
    const std::vector<WalkRow> rows = WalkArchive(image);
    if (format == DumpFormat::Csv) return WalkCsv(rows);

    // For people: Russian headers and states, each header above its column.
    const std::vector<const RecordColumn*> columns = ColumnsOf(ColumnSet::Full);
    std::string out =
        TableLine(columns, [](const RecordColumn& column) { return column.dump.header; });
    for (const WalkRow& row : rows) {
        out += TableLine(columns, [&](const RecordColumn& column) {
            return CellText(column, row, kDumpTableNotation);
        });
    }
    return out;
}

}  // namespace cli
