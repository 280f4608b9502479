#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <utility>

#include "cli_options.h"
#include "exchange/comportclass.h"
#include "platform/clock.h"
#include "serial/comport.h"
#include "terminal.h"

namespace cli {

// The serial port of the commands that reach a device, shared by read,
// read --dir and scan.

// The serial port of a command line. The window answers a port that does
// not open with its own box and a request to close; a script is better
// told which port failed and why, in the component's words. So the failure
// is kept here for the command to report, and the exchange only sees a
// port that is not connected.
class CommandLinePort final : public TComPort {
  public:
    void Open() override;
    const std::optional<std::string>& OpenFailure() const { return openFailure_; }

  private:
    std::optional<std::string> openFailure_;
};

// What each command that reaches a device sets up: the terminal in place
// of the window's boxes, the command line's port and an exchange on it.
struct PortCommand {
    explicit PortCommand(QuestionAnswerer answerer) : boxes(errorLine, std::move(answerer)) {}

    // The line settings of `line` as the port command writes them, then
    // ApplySettings. kExitOk with the port open; else the failure was told,
    // through the boxes or, for a port name too long, with the usage of
    // `command`, and its exit code is returned.
    int Open(const ReadOptions& line, const std::string& command);

    TerminalLine errorLine{stderr};
    TerminalMessageBoxes boxes;
    SystemClock clock;
    CommandLinePort port;
    // Set when the exchange reports the port lost.
    bool portLost = false;
    TComPortClass exchange{port, boxes, clock, [this] { portLost = true; }};
};

}  // namespace cli
