/*
 * Turns a period summary into semicolon-separated text and puts it on disk. The text is built
 * whole in memory first, from strings the report texts supply, each row passing through Line and
 * each cell through Cell. Only then is the disk touched, with the rename as the last step.
 * Failures come back as false, with an error code that a caller may decline by passing null.
 */
#include "archive/period_report_sheet.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <random>

#include "platform/utf8_path.h"

namespace {

// A cell as spreadsheet programs read it back: in quotes, with its quotes
// doubled, when it holds the separator, a quote or a line break (a path
// may).
std::string Cell(const std::string& text) {
    // Plain text goes out as it is, while a"b becomes "a""b".
    if (text.find_first_of(";\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

std::string Line(const std::vector<std::string>& cells) {
    std::string line;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i > 0) line += ';';
        line += Cell(cells[i]);
    }
    return line + "\r\n";
}

// A stream reports failure by its state and need not set errno, so callers zero it before each
// step; a zero found here means no reason was given, and the fallback is used.
std::error_code LastErrno(std::errc fallback) {
    return std::error_code(errno != 0 ? errno : static_cast<int>(fallback),
                           std::generic_category());
}

// A name beside `target` that no other writer picks at the same moment.
std::filesystem::path PartName(const std::filesystem::path& target) {
    std::random_device random;
    const std::string suffix = ".part-" + std::to_string(random() % 1'000'000);
    std::filesystem::path part = target;
    // Appended with += and not /=, so the part stays in the target's folder: report.csv becomes,
    // say, report.csv.part-4821.
    part += PathFromUtf8(suffix);
    return part;
}

}  // namespace

std::string PeriodReportSpreadsheet(const PeriodSummary& summary, const ReportSource& source) {
    std::string out = "\xEF\xBB\xBF" + Line({ReportTitle(summary)});
    for (const ReportItem& item : ReportItems(summary, source)) {
        out += Line({item.label, item.value});
    }
    out += "\r\n";
    // Records on no calendar day are not in this count, so a period holding nothing else also ends
    // here, without a table.
    if (summary.records == 0) return out + Line({NoRecordsText()});
    out += Line(DayTableHeaders(summary, source.passport));
    // A day without records has empty Data cells: a number there would
    // enter the column's sums and extremes.
    for (const PeriodDay& day : summary.days)
        out += Line(DayCells(day, std::string(), summary, source.passport));
    return out;
}

bool WritePeriodReportSpreadsheet(const PeriodSummary& summary, const ReportSource& source,
                                  const std::string& path, std::error_code* error) {
    return WriteReportFile(path, PeriodReportSpreadsheet(summary, source), error);
}

bool WriteReportFile(const std::string& path, const std::string& content, std::error_code* error) {
    std::error_code ignored;
    std::error_code& failure = error != nullptr ? *error : ignored;
    failure.clear();
    const std::filesystem::path target = PathFromUtf8(path);
    if (std::filesystem::is_directory(target, ignored)) {
        failure = std::make_error_code(std::errc::is_a_directory);
        return false;
    }
    const std::filesystem::path part = PartName(target);
    {
        errno = 0;
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        if (!out) {
            failure = LastErrno(std::errc::io_error);
            return false;
        }
        errno = 0;
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
        out.flush();
        // Closed explicitly because closing can still fail, and the destructor would drop that
        // failure.
        if (out) out.close();
        if (!out) {
            failure = LastErrno(std::errc::io_error);
            std::filesystem::remove(part, ignored);
            return false;
        }
    }
    std::filesystem::rename(part, target, failure);
    if (failure) {
        std::filesystem::remove(part, ignored);
        return false;
    }
    return true;
}
