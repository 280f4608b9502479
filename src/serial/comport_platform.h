#pragma once

// What the serial port component's files for each system share; the rest
// is in comport.cpp. comport_posix.cpp opens the device with QSerialPort,
// claims it with a lock and raw input and transfers on its descriptor;
// comport_windows.cpp is the Win32 communications API alone, whose
// time-outs are the component's own.

#include <chrono>

#include "serial/comport.h"

namespace comport {

using SteadyClock = std::chrono::steady_clock;

inline const char* const kClosedText = "порт закрыт";

// Milliseconds left until `deadline`, 0 once it has passed.
int RemainingMs(SteadyClock::time_point deadline);

}  // namespace comport
