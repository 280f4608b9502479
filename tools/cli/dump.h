#pragma once

#include <string>

#include "archive/archive_format.h"

namespace cli {

enum class DumpFormat { Table, Csv };

// The records of a loaded image, from the newest slot backwards once
// around the ring (the archive walk); a never-filled image gives the header
// only. Both formats take their columns from the record's column table; the
// CSV is the viewer's export, written by the same code.
std::string DumpImage(const ArchiveImage& image, DumpFormat format);

}  // namespace cli
