#pragma once

#include <utility>
#include <vector>

#include "platform/port_list.h"

// A port list that offers what the test sets: the free ports as available,
// all of them, busy ones included, as found.
class FixedPortList final : public PortList {
  public:
    explicit FixedPortList(std::vector<PortInfo> ports = {}) : ports_(std::move(ports)) {}
    std::vector<PortInfo> AvailablePorts() override {
        std::vector<PortInfo> free;
        for (const PortInfo& port : ports_) {
            if (port.state == PortState::Free) free.push_back(port);
        }
        return free;
    }
    std::vector<PortInfo> AllPorts() override { return ports_; }
    void Set(std::vector<PortInfo> ports) { ports_ = std::move(ports); }

  private:
    std::vector<PortInfo> ports_;
};
