#pragma once

#include <string>

#include "archive/archive_format.h"

namespace cli {

enum class DumpFormat { Table, Csv };

// The state of one ring slot as the dump shows it.
enum class SlotState { Valid, Invalid, Marker, Empty };

// Empty: all 8 bytes 0xFF. Marker: Data0 0xFF in one of the four slots from
// NextWriteOffset on, where a read leaves its end markers. Otherwise the
// record's validity decides.
SlotState StateOfSlot(const ArchiveImage& image, int slot);

// The records of a loaded image, from the newest slot backwards once
// around the ring; a never-filled image gives the header only.
std::string DumpImage(const ArchiveImage& image, DumpFormat format);

}  // namespace cli
