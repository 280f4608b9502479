#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <utility>

#include "cli_options.h"
#include "exchange/comportclass.h"
#include "platform/clock.h"
#include "serial/serial_line.h"
#include "terminal.h"

namespace cli {

// The serial port of the commands that reach a device, shared by read,
// read --dir and scan.

// What each command that reaches a device sets up: the terminal in place
// of the window's boxes, the command line's port and an exchange on it.
struct PortCommand {
    // The line is the one that `line.port` names (MakeLine): a serial port
    // or a network line.
    PortCommand(QuestionAnswerer answerer, const ReadOptions& line);

    // Opens the port with the line settings of `line`. kExitOk with the
    // port open; else the failure was told, through the boxes or, for a
    // port name too long, with the usage of `command`, and its exit code is
    // returned.
    //
    // The window answers a port that does not open with its own box and a
    // request to close; a script is better told which port failed and why,
    // in the component's words, so the exchange lets the port's exception
    // through to be told here.
    int Open(const ReadOptions& line, const std::string& command);

    TerminalLine errorLine{stderr};
    TerminalMessageBoxes boxes;
    SystemClock clock;
    std::unique_ptr<SerialLine> port;
    // Set when the exchange reports the port lost.
    bool portLost = false;
    TComPortClass exchange{*port, boxes, clock, [this] { portLost = true; }};
};

}  // namespace cli
