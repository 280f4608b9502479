#pragma once

#include <optional>
#include <string>

#include "platform/port_list.h"

// The serial ports of this machine: those that the system names (the device
// paths Qt finds on Linux, the registry's SERIALCOMM key on Windows), with
// what the system knows of them, followed by the pseudo-terminals that a
// local device simulator announced. AvailablePorts leaves out a port that
// does not open now (one held by another program) and, on Windows, one
// that is no RS-232 port; AllPorts marks them.
class SystemPortList final : public PortList {
  public:
    std::vector<PortInfo> AvailablePorts() override;
    std::vector<PortInfo> AllPorts() override;
};

// True when the port opens exclusively at this moment; it is closed again.
bool ProbePort(const std::string& name);

// Nothing when the port opens exclusively at this moment (it is closed
// again); else why not, in the serial port component's words.
std::optional<std::string> ProbePortError(const std::string& name);
