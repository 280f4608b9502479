#include <QSerialPortInfo>

#include "serial/port_list_platform.h"

// The registry's name ("COM3"), which the exchange's port name rule asks
// for, not the device path "\\.\COM3" that systemLocation() gives.
std::string PortNameOf(const QSerialPortInfo& info) { return info.portName().toStdString(); }
