#include "serial/port_name.h"

// Linux names its serial devices under /dev; a name that climbs out of that
// folder is not a port.
bool PortNameAcceptable(std::string_view name) {
    if (name.rfind("/dev/", 0) != 0) return false;
    return name.find("/../") == std::string_view::npos &&
           !(name.size() >= 3 && name.substr(name.size() - 3) == "/..");
}
