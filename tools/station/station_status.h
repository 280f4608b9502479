#pragma once

// What the station knows of each device, for `orbi3-station status`: from
// the journal, the device's history and the schedule.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "archive/history_record.h"
#include "journal.h"
#include "schedule.h"
#include "station_config.h"

namespace station {

struct DeviceStatus {
    std::string site;
    std::string line;
    int device = 0;
    std::string file;
    std::optional<Attempt> last;
    std::optional<Attempt> lastGood;
    // The newest record of the history and how many it holds; `history`
    // says why there are none when it cannot be read.
    std::optional<HistoryRecord> newest{};
    std::int64_t records = 0;
    std::string historyProblem{};
    std::int64_t nextDue = 0;
    // Why the device is marked as gone quiet; empty when it is not.
    std::vector<std::string> marks{};
};

// `journal` may be null: a station that never ran.
std::vector<DeviceStatus> CollectStatus(const StationConfig& config, Journal* journal,
                                        std::int64_t now, LocalZone& zone);

std::string StatusText(const std::vector<DeviceStatus>& devices);
std::string StatusJson(const std::vector<DeviceStatus>& devices);

bool AnyMarked(const std::vector<DeviceStatus>& devices);

}  // namespace station
