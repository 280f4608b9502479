#pragma once

#include <string>
#include <vector>

// How a device simulator running for this user offers the pseudo-terminals
// it serves to the reader's port list: a symbolic link
// SimulatorLinkDir()/orbi3-sim-<process id> to each. Only a folder of the
// user's own that nobody else may write to is trusted: anyone else could
// point a link at a device of their choice.

inline constexpr const char* kSimulatorLinkPrefix = "orbi3-sim-";

// The folder in which a device simulator running for this user leaves a
// link to each pseudo-terminal it serves, so that the port list finds it.
std::string SimulatorLinkDir();

// True when `folder` is a folder (not a link to one) of this user that
// nobody else may write to. Never on a system without the simulator.
bool IsPrivateFolder(const std::string& folder);

// The link that the simulator with process id `pid` makes.
std::string SimulatorLinkPath(long pid);

// The process id in the name of a simulator's link; 0 for any other name.
long SimulatorLinkPid(const std::string& name);

// A device that a simulator's link leads to, and the simulator's process id
// (0 when the link's name does not say).
struct AnnouncedSimulator {
    std::string device;
    long pid = 0;
};

// The links in a trusted SimulatorLinkDir(), sorted by device; none when the
// folder is missing or not trusted.
std::vector<AnnouncedSimulator> AnnouncedSimulators();

// The devices of AnnouncedSimulators(), in the same order.
std::vector<std::string> AnnouncedSimulatorPorts();
