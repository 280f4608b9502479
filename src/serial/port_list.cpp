/*
 * Joins the system's ports and the local simulators' into one candidate list and tries each entry
 * by opening it. AllPorts keeps every candidate and records why one cannot be used, while
 * AvailablePorts keeps those that PortOffered accepts. The answers hold only for the moment of the
 * call.
 */
#include "serial/port_list.h"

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
        // Caught before its base class Exception, to give the reason alone without the step in
        // front.
        return e.SystemError();
    } catch (const Exception& e) {
        return e.Message();
    }
}

bool ProbePort(const std::string& name) { return !ProbePortError(name).has_value(); }

namespace {

// The system's ports, then the pseudo-terminals of local simulators; a
// simulator's port that the system names too is marked, not repeated.
std::vector<PortInfo> Candidates() {
    std::vector<PortInfo> ports = SystemPorts();
    for (const AnnouncedSimulator& simulator : AnnouncedSimulators()) {
        const auto same = std::find_if(ports.begin(), ports.end(), [&](const PortInfo& p) {
            return p.path == simulator.device;
        });
        // The reference into the vector is used up before the next emplace_back, which may move
        // the elements.
        PortInfo& port = same != ports.end() ? *same : ports.emplace_back(simulator.device);
        port.simulator = true;
        port.simulatorPid = simulator.pid;
    }
    return ports;
}

}  // namespace

std::vector<PortInfo> SystemPortList::AllPorts() {
    std::vector<PortInfo> ports = Candidates();
    for (PortInfo& port : ports) {
        // An empty optional means the port opened, and then its kind is checked.
        if (const auto error = ProbePortError(port.path)) {
            port.state = StateOfClosedPort(port.path);
            port.problem = *error;
        } else if (const auto problem = KindProblem(port.path)) {
            port.state = PortState::Unavailable;
            port.problem = *problem;
        }
    }
    return ports;
}

std::vector<PortInfo> SystemPortList::AvailablePorts() {
    std::vector<PortInfo> ports;
    for (PortInfo& port : Candidates()) {
        if (PortOffered(port.path)) ports.push_back(std::move(port));
    }
    return ports;
}
