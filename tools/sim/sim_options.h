#pragma once

// The command line of orbi3-sim.

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "sim/growth.h"
#include "sim/simulator.h"

namespace sim {

// A command line the program cannot run with; its text says why.
class UsageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct DeviceOption {
    enum class Source { Generate, Empty, File };
    int address = 1;
    Source source = Source::Generate;
    std::uint32_t seed = 1;  // Generate
    std::string path;        // File
};

struct FaultOption {
    using When = Trigger::When;
    int address = 1;
    When when = When::Always;
    int number = 0;                  // block or request number
    int times = Device::kEveryTime;  // Block
    Fault fault;
};

struct Options {
    bool help = false;
    std::optional<std::string> port;    // serve this serial device; else a new pty
    std::optional<NetOptions> network;  // or serve the network
    LineSettings line;
    std::vector<DeviceOption> devices;  // one generated device 1 when none is given
    std::vector<FaultOption> faults;

    // Generated devices' archives grow from this record on (device clock).
    std::optional<FaceSeconds> recordsFrom;
    std::chrono::seconds recordEvery{30 * 60};
    std::chrono::seconds clockOffset{0};               // every growing device's
    std::map<int, std::chrono::seconds> clockOffsets;  // by device number
    std::optional<std::string> clockLog;               // append each clock broadcast here
};

// Throws UsageError.
Options ParseOptions(const std::vector<std::string>& args);

std::string UsageText();

// Adds the devices and faults of the options to the bus, growing archives
// and the clock log read from `clock` (the system's when none is given).
// Throws std::runtime_error when an archive file or the log cannot be used.
void Populate(const Options& options, Bus& bus, std::shared_ptr<Clock> clock = nullptr);

}  // namespace sim
