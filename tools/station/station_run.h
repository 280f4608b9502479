#pragma once

// The running station: one thread per line, each reading its sites'
// devices when they come due, one after another, with the same batch read
// as orbi3-cli read --dir; every try in the journal and on one line of
// standard output.

#include <cstdint>
#include <functional>
#include <string>

#include "archive/batch_read.h"
#include "journal.h"
#include "schedule.h"
#include "site_line.h"
#include "station_config.h"

namespace station {

// Our word for how a device's try ended: "прочитано", "остановлено",
// "нет ответа", "устройство ответило ошибкой", "линия потеряна",
// "ошибка файла"; `stopping` when the station was being stopped.
std::string OutcomeWord(const BatchDeviceResult& result, bool stopping);
inline const char* const kLineNotOpened = "линия не открылась";
inline const char* const kStoppedWord = "остановлено";
inline const char* const kClockSentWord = "время отправлено";
// The journal's device number of a site's clock broadcast, which goes to
// every device of the line.
inline constexpr int kClockDevice = 0;

// The line of standard output for a try: "2026-06-12 06:00:03 Котельная 3,
// /dev/ttyUSB0, устройство 1: прочитано — Закончено чтение архива; … (12.3 с)".
std::string AttemptLine(const Attempt& attempt);

// What the journal says of a device, as the schedule takes it; a try that
// the station's stop cut short counts as none.
DeviceRecord RecordOf(Journal& journal, const std::string& site, int device);

// Runs until `stop` is requested; each line's thread then ends its read at
// the next block. `print` takes each try's line (called from the lines'
// threads, one at a time).
void RunStation(const StationConfig& config, Journal& journal, StopFlag& stop,
                const std::function<void(const std::string&)>& print);

}  // namespace station
