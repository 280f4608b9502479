#pragma once

// The ways a station is asked to stop, per system: SIGTERM and SIGINT
// (Ctrl+C, systemd stopping the service) on Linux; Ctrl+C, Ctrl+Break and
// the console closing on Windows.

namespace station {

// From now on such a request is only noted, not the end of the process.
void CatchStopRequests();
// True once one came.
bool StopRequestCame();

}  // namespace station
