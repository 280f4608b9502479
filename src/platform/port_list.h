#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Whether a port can be opened now.
enum class PortState {
    Free,
    Busy,         // another program holds it
    Unavailable,  // it does not open for another reason
};

// One serial port and what is known of it. Only `path` reaches the
// exchange; the rest helps the user tell the ports apart.
struct PortInfo {
    // A port known by its path alone, so that a plain list of paths is a
    // list of ports.
    PortInfo(std::string path = {}) : path(std::move(path)) {}
    PortInfo(const char* path) : path(path) {}

    std::string path;
    std::string description;
    std::string manufacturer;
    std::string serialNumber;
    std::optional<std::uint16_t> vendorId;
    std::optional<std::uint16_t> productId;
    // A pseudo-terminal served by the device simulator (orbi3-sim); its
    // process id when known, else 0.
    bool simulator = false;
    long simulatorPid = 0;
    PortState state = PortState::Free;
    // Why a port that is not free does not open, in the system's words.
    std::string problem;

    bool operator==(const PortInfo&) const = default;
};

// The details of a port as lines for the user, e.g. "Производитель: FTDI";
// "Сведений нет" when nothing is known.
std::vector<std::string> PortDetails(const PortInfo& port);

// The path and its details on one line, as `orbi3-cli ports` prints it.
std::string PortLine(const PortInfo& port);
// The path and its details on lines of their own, as the port dialog's
// tooltip shows it.
std::string PortToolTip(const PortInfo& port);

// The serial ports that the port dialog may offer, in the order to offer them.
class PortList {
  public:
    virtual ~PortList() = default;
    // The ports that can be opened now.
    virtual std::vector<PortInfo> AvailablePorts() = 0;
    // Every port found, those that cannot be opened now included and
    // marked, in the same order.
    virtual std::vector<PortInfo> AllPorts() { return AvailablePorts(); }
};
