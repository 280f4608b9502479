#pragma once

// orbi3-station as a service of the system, per system. On Windows the
// service control manager keeps it: `install` registers the program with
// `service CONFIG` as its command line, starting with Windows, and the
// manager runs that under its dispatcher. On Linux systemd keeps it, with
// the unit that `make install` puts: these only say so.

#include <functional>
#include <string>

#include "site_line.h"

namespace station {

// The service's name, as `net start` and `sc` take it.
inline const char* const kServiceName = "orbi3-station";

// Registers the service for the configuration `configFile` once
// `checkConfig` (which says what is wrong with it) returns kExitOk; says
// what it did or why not. Returns a StationExit.
int InstallService(const std::string& configFile, const std::function<int()>& checkConfig);
// Stops the service if it runs, then removes it.
int UninstallService();

// What the service runs: the station until `stop` is requested, calling
// `started` once it reads; returns a StationExit.
using ServiceBody = std::function<int(StopFlag& stop, const std::function<void()>& started)>;
// Runs `body` as the service the manager started, its stop and shutdown
// requesting `stop`; returns when the service has stopped.
int RunService(const ServiceBody& body);

}  // namespace station
