/*
 * Writes walk rows as text, led by the table kRecordColumns. A column set picks columns from that
 * table, CellText turns a row into the text of one column in the wanted notation, and WriteRecords
 * joins both into a whole file. The CSV forms differ in the format they pass, not in code.
 */
#include "archive/record_columns.h"

// The pointers lead into kRecordColumns itself, in table order.
std::vector<const RecordColumn*> ColumnsOf(ColumnSet set) {
    std::vector<const RecordColumn*> columns;
    for (const RecordColumn& column : kRecordColumns) {
        if (Contains(column.sets, set)) columns.push_back(&column);
    }
    return columns;
}

const RecordColumn& ColumnAt(ColumnSet set, int index) {
    for (const RecordColumn& column : kRecordColumns) {
        // The index is counted down only on columns of the set, so it numbers them as ColumnsOf
        // does. An index that matches none falls through to the table's first column.
        if (Contains(column.sets, set) && index-- == 0) return column;
    }
    return kRecordColumns[0];
}

std::string CellText(const RecordColumn& column, const WalkRow& row, Notation notation) {
    switch (column.kind) {
        case CellKind::Number:
            return std::to_string(column.value(row));
        case CellKind::Byte: {
            // The mask keeps both digit lookups within 0 to 15: 171 gives 10 and 11, "AB", and 5
            // gives "05".
            const auto byte = static_cast<unsigned>(column.value(row)) & 0xFFu;
            if (notation.bytes == ByteNotation::Decimal) return std::to_string(byte);
            constexpr char kDigits[] = "0123456789ABCDEF";
            return {kDigits[byte >> 4], kDigits[byte & 0x0Fu]};
        }
        case CellKind::Time:
            return row.timeKey;
        case CellKind::State:
            break;
    }
    // Only state cells get this far; the other kinds have returned above.
    switch (notation.states) {
        case StateNotation::Name:
            return SlotStateName(row.state);
        case StateNotation::Words:
            return SlotStateText(row.state);
        case StateNotation::ShortWords:
            break;
    }
    return SlotStateShortText(row.state);
}

const char* SlotStateShortText(SlotState state) {
    switch (state) {
        case SlotState::Valid:
            return "запись";
        case SlotState::Invalid:
            return "неверная";
        case SlotState::Marker:
            return "маркер";
        case SlotState::Empty:
            break;
    }
    return "пусто";
}

int SortKey(const RecordColumn& column, const WalkRow& row) {
    // Sorting goes by number because as text "10" would come before "9".
    return column.sortKey != nullptr ? column.sortKey(row) : column.value(row);
}

std::string WriteRecords(const RecordFileFormat& format, const std::vector<WalkRow>& rows) {
    const std::vector<const RecordColumn*> columns = ColumnsOf(format.columns);
    std::string out = format.byteOrderMark ? "\xEF\xBB\xBF" : "";
    // Headers and rows share this one column list, which keeps them aligned. Cells are appended as
    // they stand, without quoting.
    const auto line = [&](auto cell) {
        for (std::size_t i = 0; i < columns.size(); ++i) {
            if (i > 0) out += format.separator;
            out += cell(*columns[i]);
        }
        out += format.lineEnd;
    };
    line([&](const RecordColumn& column) {
        return format.headers == RecordFileFormat::Headers::CsvNames ? column.csvName
                                                                     : column.header;
    });
    // An estimate that spares reallocations; longer rows still fit, as the string grows.
    out.reserve(out.size() + rows.size() * 64);
    for (const WalkRow& row : rows) {
        line([&](const RecordColumn& column) { return CellText(column, row, format.notation); });
    }
    return out;
}

std::string WalkCsv(const std::vector<WalkRow>& rows) { return WriteRecords(kPlainCsv, rows); }

std::string SpreadsheetCsv(const std::vector<WalkRow>& rows) {
    return WriteRecords(kSpreadsheetCsv, rows);
}
