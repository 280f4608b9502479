#include "serial/port_list.h"

#include <QSerialPortInfo>
#include <algorithm>

#include "platform/simulator_link.h"
#include "serial/comport.h"
#include "serial/port_list_platform.h"

std::optional<std::string> ProbePortError(const std::string& name) {
    TComPort port;
    port.Port = name;
    try {
        port.Open();
        port.Close();
        return std::nullopt;
    } catch (const EComPort& e) {
        return e.SystemError();
    } catch (const Exception& e) {
        return e.Message();
    }
}

bool ProbePort(const std::string& name) { return !ProbePortError(name).has_value(); }

namespace {

std::vector<PortInfo> Candidates() {
    std::vector<PortInfo> found;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        PortInfo port(PortNameOf(info));
        port.description = info.description().toStdString();
        port.manufacturer = info.manufacturer().toStdString();
        port.serialNumber = info.serialNumber().toStdString();
        if (info.hasVendorIdentifier()) port.vendorId = info.vendorIdentifier();
        if (info.hasProductIdentifier()) port.productId = info.productIdentifier();
        found.push_back(std::move(port));
    }
    std::sort(found.begin(), found.end(),
              [](const PortInfo& a, const PortInfo& b) { return a.path < b.path; });
    for (const AnnouncedSimulator& simulator : AnnouncedSimulators()) {
        PortInfo port(simulator.device);
        port.simulator = true;
        port.simulatorPid = simulator.pid;
        found.push_back(std::move(port));
    }

    std::vector<PortInfo> ports;
    for (PortInfo& port : found) {
        const auto same = std::find_if(ports.begin(), ports.end(),
                                       [&](const PortInfo& p) { return p.path == port.path; });
        if (same == ports.end()) {
            ports.push_back(std::move(port));
        } else if (port.simulator) {
            same->simulator = true;
            same->simulatorPid = port.simulatorPid;
        }
    }
    return ports;
}

}  // namespace

std::vector<PortInfo> SystemPortList::AllPorts() {
    std::vector<PortInfo> ports = Candidates();
    for (PortInfo& port : ports) {
        if (const auto error = ProbePortError(port.path)) {
            port.state = StateOfClosedPort(port.path);
            port.problem = *error;
        }
    }
    return ports;
}

std::vector<PortInfo> SystemPortList::AvailablePorts() {
    std::vector<PortInfo> ports;
    for (PortInfo& port : Candidates()) {
        if (ProbePort(port.path)) ports.push_back(std::move(port));
    }
    return ports;
}
