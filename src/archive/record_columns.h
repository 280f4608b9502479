#pragma once

#include <string>
#include <vector>

#include "archive/archive_walk.h"

// The record's columns, written once: every list of records the program
// shows or writes (the dump, its CSV, the spreadsheet export, the viewer's
// table) takes its columns, headers, cell texts and sort order from the
// table below. A new column is one more row there; a front end that should
// show it gets it through its set.

// The names of the columns, for a front end that has to point at one.
enum class RecordColumnKey {
    Position,
    Slot,
    Time,
    Data0,
    Data1,
    Second,
    Minute,
    Hour,
    Day,
    Month,
    Data7,
    State,
};

// The lists a column belongs to; a column may be in several.
enum class ColumnSet : unsigned {
    // Every byte of the slot: the dump, its CSV and the spreadsheet export.
    Full = 1u << 0,
    // The viewer's table, whose time column stands for the five time bytes.
    Viewer = 1u << 1,
    // To come: the history of records with their year (HistoryRecord) as
    // one more set, with a year column in it alone and the time and data
    // columns in it as well, over rows that carry the year beside the
    // walk's fields.
};

constexpr ColumnSet operator|(ColumnSet a, ColumnSet b) {
    return static_cast<ColumnSet>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}

constexpr bool Contains(ColumnSet sets, ColumnSet set) {
    return (static_cast<unsigned>(sets) & static_cast<unsigned>(set)) != 0;
}

// What a column's cells hold, which decides how they are written.
enum class CellKind {
    Number,  // a count or a place, in decimal everywhere
    Byte,    // a record byte: two hex digits or decimal, by the notation
    Time,    // the row's time key
    State,   // the row's slot state, by its name or in Russian words
};

// Time keys and states are text, read from the left; numbers line up on
// the right.
constexpr bool IsText(CellKind kind) { return kind == CellKind::Time || kind == CellKind::State; }

// How a list writes the cells whose form may differ.
enum class ByteNotation { Hex, Decimal };
enum class StateNotation {
    Name,        // "valid", as SlotStateName gives it
    Words,       // "пустой слот", as SlotStateText gives it
    ShortWords,  // "пусто", as SlotStateShortText gives it
};

// The state in one short Russian word, for the dump's narrow table:
// "запись", "неверная", "маркер", "пусто".
const char* SlotStateShortText(SlotState state);
struct Notation {
    ByteNotation bytes;
    StateNotation states;
};

// The dump's own names and forms: short headers over narrow columns.
struct DumpLayout {
    const char* header;
    // In characters; text is padded on its right, numbers on their left.
    int width;
    // Blanks before the column.
    int gap;
};

struct RecordColumn {
    RecordColumnKey key;
    ColumnSet sets;
    // The column's name in the dump's CSV header.
    const char* csvName;
    // The Russian header of the viewer and the spreadsheet export.
    const char* header;
    // The viewer's tip on its header; none where the cells explain themselves.
    const char* headerTip = nullptr;
    // How the cells are written.
    CellKind kind;
    // The number or byte of a Number or Byte column; none for the others,
    // which show the row's time key or state.
    int (*value)(const WalkRow& row) = nullptr;
    // What the column sorts by; none where it sorts by its value.
    int (*sortKey)(const WalkRow& row) = nullptr;
    DumpLayout dump;
};

inline constexpr const char* kDataByteTip =
    "Байт записи в шестнадцатеричном виде; десятичное значение — в подсказке";
inline constexpr ColumnSet kFullAndViewer = ColumnSet::Full | ColumnSet::Viewer;

// In the order the lists show them: the record's 8 bytes in their order in
// the file, between the slot's place and its state.
inline constexpr RecordColumn kRecordColumns[] = {
    {.key = RecordColumnKey::Position,
     .sets = kFullAndViewer,
     .csvName = "position",
     .header = "№",
     .headerTip = "Номер записи: 1 — самая новая",
     .kind = CellKind::Number,
     .value = [](const WalkRow& row) { return row.position; },
     .dump = {"№", 8, 0}},
    {.key = RecordColumnKey::Slot,
     .sets = kFullAndViewer,
     .csvName = "slot",
     .header = "Слот",
     .headerTip = "Слот кольца в файле, от 0 до 1023",
     .kind = CellKind::Number,
     .value = [](const WalkRow& row) { return row.slot; },
     .dump = {"слот", 4, 2}},
    // No year is stored, so dates cannot order records: time sorts in ring
    // order, the oldest slot first.
    {.key = RecordColumnKey::Time,
     .sets = kFullAndViewer,
     .csvName = "time",
     .header = "Время",
     .headerTip = "Часы, минуты, секунды, день и месяц записи. Год не хранится, поэтому "
                  "сортировка по времени идет в порядке кольца",
     .kind = CellKind::Time,
     .sortKey = [](const WalkRow& row) { return kRingSlots + 1 - row.position; },
     .dump = {"время", 14, 2}},
    {.key = RecordColumnKey::Data0,
     .sets = kFullAndViewer,
     .csvName = "Data0",
     .header = "Data0",
     .headerTip = kDataByteTip,
     .kind = CellKind::Byte,
     .value = [](const WalkRow& row) { return int{row.record.Data0}; },
     .dump = {"D0", 2, 2}},
    {.key = RecordColumnKey::Data1,
     .sets = kFullAndViewer,
     .csvName = "Data1",
     .header = "Data1",
     .headerTip = kDataByteTip,
     .kind = CellKind::Byte,
     .value = [](const WalkRow& row) { return int{row.record.Data1}; },
     .dump = {"D1", 2, 1}},
    {.key = RecordColumnKey::Second,
     .sets = ColumnSet::Full,
     .csvName = "Second",
     .header = "Секунда",
     .kind = CellKind::Byte,
     .value = [](const WalkRow& row) { return int{row.record.Second}; },
     .dump = {"сек", 3, 1}},
    {.key = RecordColumnKey::Minute,
     .sets = ColumnSet::Full,
     .csvName = "Minute",
     .header = "Минута",
     .kind = CellKind::Byte,
     .value = [](const WalkRow& row) { return int{row.record.Minute}; },
     .dump = {"мин", 3, 1}},
    {.key = RecordColumnKey::Hour,
     .sets = ColumnSet::Full,
     .csvName = "Hour",
     .header = "Час",
     .kind = CellKind::Byte,
     .value = [](const WalkRow& row) { return int{row.record.Hour}; },
     .dump = {"час", 3, 1}},
    {.key = RecordColumnKey::Day,
     .sets = ColumnSet::Full,
     .csvName = "Day",
     .header = "День",
     .kind = CellKind::Byte,
     .value = [](const WalkRow& row) { return int{row.record.Day}; },
     .dump = {"день", 4, 1}},
    {.key = RecordColumnKey::Month,
     .sets = ColumnSet::Full,
     .csvName = "Month",
     .header = "Месяц",
     .kind = CellKind::Byte,
     .value = [](const WalkRow& row) { return int{row.record.Month}; },
     .dump = {"мес", 3, 1}},
    {.key = RecordColumnKey::Data7,
     .sets = kFullAndViewer,
     .csvName = "Data7",
     .header = "Data7",
     .headerTip = kDataByteTip,
     .kind = CellKind::Byte,
     .value = [](const WalkRow& row) { return int{row.record.Data7}; },
     .dump = {"D7", 2, 1}},
    {.key = RecordColumnKey::State,
     .sets = kFullAndViewer,
     .csvName = "state",
     .header = "Состояние",
     .kind = CellKind::State,
     .sortKey = [](const WalkRow& row) { return static_cast<int>(row.state); },
     .dump = {"состояние", 0, 2}},
};

// The number of columns in `set`.
constexpr int ColumnCount(ColumnSet set) {
    int count = 0;
    for (const RecordColumn& column : kRecordColumns) count += Contains(column.sets, set);
    return count;
}

// The place of `key` among the columns of `set`, or -1 when the set lacks it.
constexpr int ColumnIndex(ColumnSet set, RecordColumnKey key) {
    int index = 0;
    for (const RecordColumn& column : kRecordColumns) {
        if (!Contains(column.sets, set)) continue;
        if (column.key == key) return index;
        ++index;
    }
    return -1;
}

// The columns of `set`, in the table's order.
std::vector<const RecordColumn*> ColumnsOf(ColumnSet set);

// The column at `index` (0 to ColumnCount(set) - 1) of `set`.
const RecordColumn& ColumnAt(ColumnSet set, int index);

// A cell as a list writes it: numbers in decimal, bytes and states by the
// notation, the time key as it is.
std::string CellText(const RecordColumn& column, const WalkRow& row, Notation notation);

// What the column sorts `row` by.
int SortKey(const RecordColumn& column, const WalkRow& row);

// ----------------------------------------------------------------- exports

// A file of records: a header line, then a line per row, the cells of a
// set's columns joined by a separator. A new export is one more of these.
struct RecordFileFormat {
    ColumnSet columns;
    enum class Headers { CsvNames, Russian } headers;
    Notation notation;
    char separator;
    const char* lineEnd;
    bool byteOrderMark;
};

// The dump's table, for people: hex bytes, states in short Russian words.
inline constexpr Notation kDumpTableNotation{ByteNotation::Hex, StateNotation::ShortWords};

// The dump's CSV, for programs: hex bytes, English state names. Scripts
// read it, so its words and columns do not change with the table's.
inline constexpr Notation kCsvNotation{ByteNotation::Hex, StateNotation::Name};

// `orbi3-cli dump --csv` and the viewer's "CSV": every slot with the
// dump's bytes, for programs.
inline constexpr RecordFileFormat kPlainCsv{
    ColumnSet::Full, RecordFileFormat::Headers::CsvNames, kCsvNotation, ',', "\n", false};

// As a spreadsheet program opens it by a double-click in a Russian locale:
// UTF-8 with a byte order mark, ";" between the cells, decimal numbers and
// Russian headers and states, lines ended by CR LF.
inline constexpr RecordFileFormat kSpreadsheetCsv{
    ColumnSet::Full,
    RecordFileFormat::Headers::Russian,
    Notation{ByteNotation::Decimal, StateNotation::Words},
    ';',
    "\r\n",
    true};

// The rows in `format`, in their order; the header line alone when there
// are none.
std::string WriteRecords(const RecordFileFormat& format, const std::vector<WalkRow>& rows);

// The dump's CSV: the position, slot, time key, the 8 bytes in two hex
// digits each, and the state name.
std::string WalkCsv(const std::vector<WalkRow>& rows);

// The spreadsheet export of the rows, in their order.
std::string SpreadsheetCsv(const std::vector<WalkRow>& rows);
