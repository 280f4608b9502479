/*
 * Renders an archive image as one string: CSV is left whole to WalkCsv, while the table is a fixed
 * header and one formatted line per row, in the order WalkArchive returns them.
 */
#include "dump.h"

#include <cstdio>

#include "archive/archive_walk.h"

namespace cli {

std::string DumpImage(const ArchiveImage& image, DumpFormat format) {
    const std::vector<WalkRow> rows = WalkArchive(image);
    if (format == DumpFormat::Csv) return WalkCsv(rows);

    // The headers in Russian, each above its column as the English ones were.
    std::string out = "       №  слот  время           D0 D1 Се Ми Ча Дн Ме D7  состояние\n";
    for (const WalkRow& row : rows) {
        const ArchiveRecord& r = row.record;
        // snprintf cuts a longer row to fit, which would also drop its line break.
        char line[160];
        std::snprintf(line, sizeof line,
                      "%8d  %4d  %-14s  %02X %02X %02X %02X %02X %02X %02X %02X  %s\n",
                      row.position, row.slot, row.timeKey.c_str(), r.Data0, r.Data1, r.Second,
                      r.Minute, r.Hour, r.Day, r.Month, r.Data7, SlotStateName(row.state));
        out += line;
    }
    return out;
}

}  // namespace cli
