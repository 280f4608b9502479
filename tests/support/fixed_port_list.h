#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/port_list.h"

// A port list that offers what the test sets.
class FixedPortList final : public PortList {
  public:
    explicit FixedPortList(std::vector<std::string> ports = {}) : ports_(std::move(ports)) {}
    std::vector<std::string> AvailablePorts() override { return ports_; }
    void Set(std::vector<std::string> ports) { ports_ = std::move(ports); }

  private:
    std::vector<std::string> ports_;
};
