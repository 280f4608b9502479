#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QSerialPortInfo>
#include <algorithm>
#include <cerrno>

#include "serial/port_list.h"
#include "serial/port_list_platform.h"

// The device paths that Qt finds, sorted, with what Qt knows of them.
std::vector<PortInfo> SystemPorts() {
    std::vector<PortInfo> ports;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        PortInfo port(info.systemLocation().toStdString());
        port.description = info.description().toStdString();
        port.manufacturer = info.manufacturer().toStdString();
        port.serialNumber = info.serialNumber().toStdString();
        if (info.hasVendorIdentifier()) port.vendorId = info.vendorIdentifier();
        if (info.hasProductIdentifier()) port.productId = info.productIdentifier();
        ports.push_back(std::move(port));
    }
    std::sort(ports.begin(), ports.end(),
              [](const PortInfo& a, const PortInfo& b) { return a.path < b.path; });
    return ports;
}

bool PortOffered(const std::string& name) { return ProbePort(name); }

std::optional<std::string> KindProblem(const std::string&) { return std::nullopt; }

// Busy when the device refuses a second open (TIOCEXCL) or another user of
// this program holds its lock.
PortState StateOfClosedPort(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno == EBUSY ? PortState::Busy : PortState::Unavailable;
    const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return locked ? PortState::Busy : PortState::Unavailable;
}
