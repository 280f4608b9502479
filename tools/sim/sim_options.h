#pragma once

// The command line of orbi3-sim.

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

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
    enum class When { Always, Block, Request };
    int address = 1;
    When when = When::Always;
    int number = 0;                  // block or request number
    int times = Device::kEveryTime;  // Block
    Fault fault;
};

struct Options {
    bool help = false;
    std::optional<std::string> port;  // serve this serial device; else a new pty
    LineSettings line;
    std::vector<DeviceOption> devices;  // one generated device 1 when none is given
    std::vector<FaultOption> faults;
};

// Throws UsageError.
Options ParseOptions(const std::vector<std::string>& args);

std::string UsageText();

// Adds the devices and faults of the options to the bus. Throws
// std::runtime_error when an archive file cannot be used.
void Populate(const Options& options, Bus& bus);

}  // namespace sim
