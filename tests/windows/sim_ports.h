#pragma once

// What tests/windows/with-simulator hands a Windows test: the COM ports its
// simulators serve, the way to kill one of them, and what a simulator has
// written so far.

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

// Milliseconds of a steady clock, for the lower bounds of the time-outs and
// the hang guards.
inline long long NowMs() { return static_cast<long long>(::GetTickCount64()); }

// Waits, polling, until `done` holds; false if it did not within the hang
// guard of a minute.
template <typename Condition>
bool AwaitCondition(Condition done) {
    const long long guard = NowMs() + 60'000;
    while (!done()) {
        if (NowMs() >= guard) return false;
        ::Sleep(10);
    }
    return true;
}

inline bool FileExists(const std::string& path) {
    return ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Kills the simulator behind `port`, as a pulled adapter hangs up the line,
// and returns once it is gone.
inline bool StopSimulator(const std::string& port) {
    const char* stop = std::getenv("ORBI_TEST_STOP");
    if (stop == nullptr) return false;
    const std::string request = std::string(stop) + "." + port;
    std::FILE* file = std::fopen(request.c_str(), "w");
    if (file == nullptr) return false;
    std::fclose(file);
    return AwaitCondition([&] { return FileExists(request + ".done"); });
}

// The bytes the simulator behind `port` has written so far, its pseudo-
// terminal's and its announcement's together (Linux's count of the
// process, read through Wine's drive Z:); -1 when unknown.
inline long long SimulatorBytesWritten(const std::string& port) {
    const char* io = std::getenv(("ORBI_TEST_SIM_IO_" + port).c_str());
    if (io == nullptr) return -1;
    std::FILE* file = std::fopen(io, "r");
    if (file == nullptr) return -1;
    long long written = -1;
    char line[128];
    while (std::fgets(line, sizeof line, file) != nullptr) {
        if (std::sscanf(line, "wchar: %lld", &written) == 1) break;
    }
    std::fclose(file);
    return written;
}

// Waits until the simulator behind `port` has written `count` bytes more
// than `before` (a SimulatorBytesWritten value).
inline bool AwaitSimulatorWrites(const std::string& port, long long before, long long count) {
    if (before < 0) return false;
    return AwaitCondition([&] { return SimulatorBytesWritten(port) >= before + count; });
}

// Stops the simulator behind `port` (SIGSTOP), so that it takes nothing
// from its line, and returns once it is stopped.
inline bool PauseSimulator(const std::string& port) {
    const char* stop = std::getenv("ORBI_TEST_STOP");
    if (stop == nullptr) return false;
    const std::string request = std::string(stop) + "." + port + ".pause";
    std::FILE* file = std::fopen(request.c_str(), "w");
    if (file == nullptr) return false;
    std::fclose(file);
    return AwaitCondition([&] { return FileExists(request + ".done"); });
}

// Lets the simulator that PauseSimulator stopped go on; returns once it does.
inline bool ResumeSimulator(const std::string& port) {
    const char* stop = std::getenv("ORBI_TEST_STOP");
    if (stop == nullptr) return false;
    const std::string request = std::string(stop) + "." + port + ".pause";
    if (!::DeleteFileA(request.c_str())) return false;
    return AwaitCondition([&] { return !FileExists(request + ".done"); });
}

}  // namespace wine_test
