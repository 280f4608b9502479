#pragma once

#include <string>
#include <vector>

// The serial ports that the port dialog may offer, in the order to offer them.
class PortList {
  public:
    virtual ~PortList() = default;
    virtual std::vector<std::string> AvailablePorts() = 0;
};

// The folder in which a device simulator running for this user leaves a
// link to each pseudo-terminal it serves, so that the port list finds it.
std::string SimulatorLinkDir();
