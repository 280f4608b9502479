#pragma once

#include <memory>

#include "serial/line_address.h"
#include "serial/serial_line.h"

// The line an address names: the system's serial port, or a network line
// to a serial device server. Its Port is the address's text; it is closed.
std::unique_ptr<SerialLine> MakeLine(const LineAddress& address);
