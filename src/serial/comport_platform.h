#pragma once

// What the serial port component does differently on each system; the
// rest is in comport.cpp. comport_posix.cpp claims the device with a lock
// and raw input and transfers on the descriptor that QSerialPort opened;
// comport_windows.cpp needs no claim and transfers through QSerialPort.

#include <QSerialPort>
#include <chrono>
#include <string>

#include "serial/comport.h"

struct TComPort::Impl {
    QSerialPort port;
    // The descriptor QSerialPort opened, while it is open, where transfers
    // go through it directly (so that each failure keeps its errno); -1
    // where they go through QSerialPort.
    int fd = -1;
};

namespace comport {

using SteadyClock = std::chrono::steady_clock;

inline const char* const kClosedText = "порт закрыт";

// Milliseconds left until `deadline`, 0 once it has passed.
int RemainingMs(SteadyClock::time_point deadline);

// Why QSerialPort::open failed, as a system error number; `savedErrno` is
// errno as the open left it.
int OpenFailureCode(QSerialPort::SerialPortError error, int savedErrno);

// Makes a port that has just opened this program's alone, with received
// bytes passed on as they came. Returns the descriptor for the transfers,
// or -1 where they go through QSerialPort. On failure the port is closed
// again and EComPort is raised with `step`.
int ClaimOpenedPort(QSerialPort& port, const std::string& step);

}  // namespace comport
