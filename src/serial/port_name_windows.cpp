#include "serial/port_name.h"

// Each search is case-sensitive, so a mixed-case "Com3" is refused.
bool PortNameAcceptable(std::string_view name) {
    return name.find("COM") != std::string_view::npos || name.find("com") != std::string_view::npos;
}
