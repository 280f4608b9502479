#include "serial/port_list.h"

#include <QSerialPortInfo>
#include <algorithm>

#include "platform/simulator_link.h"
#include "serial/comport.h"
#include "serial/port_list_platform.h"

bool ProbePort(const std::string& name) {
    TComPort port;
    port.Port = name;
    try {
        port.Open();
        port.Close();
        return true;
    } catch (const Exception&) {
        return false;
    }
}

std::vector<std::string> SystemPortList::AvailablePorts() {
    std::vector<std::string> candidates;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        candidates.push_back(PortNameOf(info));
    }
    std::sort(candidates.begin(), candidates.end());
    for (auto& port : AnnouncedSimulatorPorts()) candidates.push_back(std::move(port));

    std::vector<std::string> ports;
    for (const auto& name : candidates) {
        if (std::find(ports.begin(), ports.end(), name) == ports.end() && ProbePort(name)) {
            ports.push_back(name);
        }
    }
    return ports;
}
