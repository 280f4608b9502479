#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QSerialPortInfo>
#include <cerrno>

#include "serial/port_list_platform.h"

std::string PortNameOf(const QSerialPortInfo& info) { return info.systemLocation().toStdString(); }

// Busy when the device refuses a second open (TIOCEXCL) or another user of
// this program holds its lock.
PortState StateOfClosedPort(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno == EBUSY ? PortState::Busy : PortState::Unavailable;
    const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return locked ? PortState::Busy : PortState::Unavailable;
}
