#pragma once

#include <string>

class QSerialPortInfo;

// The name under which a port that Qt found is offered and opened: the
// device path on Linux, the "COM" name on Windows.
std::string PortNameOf(const QSerialPortInfo& info);
