#pragma once

// What the port list finds differently on each system; the rest is in
// port_list.cpp.

#include <optional>
#include <string>
#include <vector>

#include "platform/port_list.h"

// The serial ports the system names, with what it knows of them, in the
// order in which to offer them: the device paths that Qt finds on Linux,
// the values of the registry's SERIALCOMM key on Windows.
std::vector<PortInfo> SystemPorts();

// Whether a port the system names may be offered now: on Linux, that it
// opens exclusively; on Windows, that it opens and reports itself an
// RS-232 port.
bool PortOffered(const std::string& name);

// Why a port that opens is still not offered, or nothing: a port of
// another kind (a modem) on Windows.
std::optional<std::string> KindProblem(const std::string& name);

// Whether a port that did not open is held by another program or does not
// open for another reason.
PortState StateOfClosedPort(const std::string& name);
