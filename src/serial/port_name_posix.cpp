#include "serial/port_name.h"

const char* const kPortNameHelp = "последовательный порт в /dev, например /dev/ttyUSB0";
const char* const kPortNameRefused = "это не имя устройства в /dev";

// Linux names its serial devices under /dev; a name that climbs out of that
// folder is not a port.
bool PortNameAcceptable(std::string_view name) {
    if (name.rfind("/dev/", 0) != 0) return false;
    return name.find("/../") == std::string_view::npos &&
           !(name.size() >= 3 && name.substr(name.size() - 3) == "/..");
}
