#include <QSerialPortInfo>

#include "serial/port_list_platform.h"

std::string PortNameOf(const QSerialPortInfo& info) { return info.systemLocation().toStdString(); }
