#pragma once

#include <string_view>

// Whether a port name may be given to the serial port, by the rule of this
// system: a name with "COM" or "com" in it on Windows; a device path under
// /dev that does not climb out of it on Linux.
bool PortNameAcceptable(std::string_view name);

// How the command line's help describes a port name on this system, and
// why a refused name is no port, in a message.
extern const char* const kPortNameHelp;
extern const char* const kPortNameRefused;
