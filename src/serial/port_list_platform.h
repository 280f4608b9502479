#pragma once

#include <string>

#include "platform/port_list.h"

class QSerialPortInfo;

// The name under which a port that Qt found is offered and opened: the
// device path on Linux, the "COM" name on Windows.
std::string PortNameOf(const QSerialPortInfo& info);

// Whether a port that did not open is held by another program or does not
// open for another reason.
PortState StateOfClosedPort(const std::string& name);
