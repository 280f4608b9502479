#pragma once

// orbi3-station's command line, read into what it asks for.

#include <string>
#include <variant>
#include <vector>

namespace station {

// The exit codes; a monitoring system relies on those of `status`.
enum StationExit : int {
    kExitOk = 0,       // done; status: no device is marked
    kExitMarked = 1,   // status: some device is marked as gone quiet
    kExitUsage = 2,    // bad command line; install/uninstall on Linux
    kExitConfig = 3,   // the configuration or the journal cannot be used
    kExitService = 4,  // Windows: the service control manager refused
};

struct StationArgs {
    // "help", "run", "check", "status", "install", "uninstall", or
    // "service" (the Windows service control manager's own).
    std::string command;
    std::string file;  // the configuration; empty for help and uninstall
    bool json = false;
};

// The arguments after the program's name; a text that says what is wrong
// with them otherwise.
std::variant<StationArgs, std::string> ParseStationArgs(const std::vector<std::string>& args);

}  // namespace station
