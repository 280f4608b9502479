#include "serial/port_list.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QSerialPortInfo>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "serial/comport.h"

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

// Only a folder of our own user, not writable by others, is trusted to name
// devices: anyone else could point a link at a device of their choice.
bool TrustedFolder(const std::filesystem::path& folder) {
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0) return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 0022) == 0;
}

// The process id in a link named as a simulator names it, else 0.
long SimulatorPid(const std::string& linkName) {
    const std::string prefix = SimulatorLinkName(0).substr(0, SimulatorLinkName(0).size() - 1);
    if (linkName.rfind(prefix, 0) != 0) return 0;
    const std::string digits = linkName.substr(prefix.size());
    if (digits.empty() || digits.size() > 9 ||
        digits.find_first_not_of("0123456789") != std::string::npos) {
        return 0;
    }
    return std::stol(digits);
}

std::vector<PortInfo> SimulatorPorts() {
    std::vector<PortInfo> ports;
    const std::filesystem::path folder = SimulatorLinkDir();
    if (!TrustedFolder(folder)) return ports;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        std::error_code linkError;
        const auto target = std::filesystem::read_symlink(entry.path(), linkError);
        if (linkError || target.string().rfind("/dev/", 0) != 0) continue;
        PortInfo port(target.string());
        port.simulator = true;
        port.simulatorPid = SimulatorPid(entry.path().filename().string());
        ports.push_back(std::move(port));
    }
    std::sort(ports.begin(), ports.end(),
              [](const PortInfo& a, const PortInfo& b) { return a.path < b.path; });
    return ports;
}

std::vector<PortInfo> Candidates() {
    std::vector<PortInfo> found;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        PortInfo port(info.systemLocation().toStdString());
        port.description = info.description().toStdString();
        port.manufacturer = info.manufacturer().toStdString();
        port.serialNumber = info.serialNumber().toStdString();
        if (info.hasVendorIdentifier()) port.vendorId = info.vendorIdentifier();
        if (info.hasProductIdentifier()) port.productId = info.productIdentifier();
        found.push_back(std::move(port));
    }
    std::sort(found.begin(), found.end(),
              [](const PortInfo& a, const PortInfo& b) { return a.path < b.path; });
    for (PortInfo& simulated : SimulatorPorts()) found.push_back(std::move(simulated));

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

// Tells a port that another program holds from one that does not open for
// another reason: the device refuses a second open (TIOCEXCL), or another
// user of this program holds its lock.
PortState StateOfClosedPort(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno == EBUSY ? PortState::Busy : PortState::Unavailable;
    const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return locked ? PortState::Busy : PortState::Unavailable;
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
