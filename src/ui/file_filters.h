#pragma once

#include <string>

// The file types our dialogs offer, each named one way in all of them, as
// the archive file's dialog names its own: "Файлы типа .dat (*.dat)".
// Several go into one list with ";;" between them, the first chosen.

inline constexpr char kDatFilter[] = "Файлы типа .dat (*.dat)";
inline constexpr char kBakFilter[] = "Копии, файлы типа .bak (*.bak)";
inline constexpr char kDatAndBakFilter[] = "Файлы типа .dat и копии .bak (*.dat *.bak)";
inline constexpr char kAllFilesFilter[] = "Все файлы (*)";
inline constexpr char kCsvFilter[] = "Файлы типа .csv (*.csv)";
inline constexpr char kSpreadsheetFilter[] = "Файлы типа .csv для Excel и LibreOffice (*.csv)";
inline constexpr char kPdfFilter[] = "Файлы типа .pdf (*.pdf)";
inline constexpr char kPngFilter[] = "Файлы типа .png (*.png)";
inline constexpr char kTextFilter[] = "Текстовые файлы типа .txt (*.txt)";

// Any archive file by its content: archive files and their copies.
inline const std::string kViewerOpenFilter =
    std::string(kDatFilter) + ";;" + kBakFilter + ";;" + kAllFilesFilter;

// Old archive files for the history: archive files and copies together
// first, since a history is mostly filled from copies.
inline const std::string kAddToHistoryFilter =
    std::string(kDatAndBakFilter) + ";;" + kDatFilter + ";;" + kBakFilter + ";;" + kAllFilesFilter;

// The period report: a page to print or a table.
inline const std::string kReportFilter = std::string(kPdfFilter) + ";;" + kSpreadsheetFilter;
