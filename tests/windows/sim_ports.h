#pragma once

// What tests/windows/with-simulator hands a Windows test: the COM ports its
// simulators serve, and the way to kill one of them.

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace wine_test {

// The COM ports with a simulator behind them, in the order given.
inline std::vector<std::string> SimulatorPorts() {
    std::vector<std::string> ports;
    const char* list = std::getenv("ORBI_TEST_PORTS");
    std::istringstream words(list != nullptr ? list : "");
    for (std::string port; words >> port;) ports.push_back(port);
    return ports;
}

// Kills the simulator behind `port`, as a pulled adapter hangs up the line.
inline bool StopSimulator(const std::string& port) {
    const char* stop = std::getenv("ORBI_TEST_STOP");
    if (stop == nullptr) return false;
    std::FILE* request = std::fopen((std::string(stop) + "." + port).c_str(), "w");
    if (request == nullptr) return false;
    std::fclose(request);
    return true;
}

// Milliseconds of a steady clock, for the lower bounds of the time-outs.
inline long long NowMs() { return static_cast<long long>(::GetTickCount64()); }

}  // namespace wine_test
