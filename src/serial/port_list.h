#pragma once

#include "platform/port_list.h"

// The serial ports of this machine that can be opened now: those that Qt
// finds, followed by the pseudo-terminals that a local device simulator
// announced. A port held by another program fails the probe and is left out.
class SystemPortList final : public PortList {
  public:
    std::vector<std::string> AvailablePorts() override;
};

// True when the port opens exclusively at this moment; it is closed again.
bool ProbePort(const std::string& name);
