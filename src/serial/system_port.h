#pragma once

#include <memory>

#include "serial/serial_line.h"

// The serial port component of this system (Qt SerialPort and the device's
// descriptor on Linux, the Win32 communications API on Windows), closed, as
// the line that front ends hand to the exchange. Front ends hold it through
// SerialLine alone, so that nothing but the serial library depends on how
// a system's port is made.
std::unique_ptr<SerialLine> MakeSystemPort();
