#include <windows.h>

#include <QSerialPortInfo>

#include "serial/port_list_platform.h"

// The registry's name ("COM3"), which the exchange's port name rule asks
// for, not the device path "\\.\COM3" that systemLocation() gives.
std::string PortNameOf(const QSerialPortInfo& info) { return info.portName().toStdString(); }

// Windows opens a port for one program only: a port that refuses access is
// held by another.
PortState StateOfClosedPort(const std::string& name) {
    const std::string device = "\\\\.\\" + name;
    const HANDLE handle = ::CreateFileA(device.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                        OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return ::GetLastError() == ERROR_ACCESS_DENIED ? PortState::Busy : PortState::Unavailable;
    }
    ::CloseHandle(handle);
    return PortState::Unavailable;
}
