#include "serial/port_name.h"

// Ports from COM10 on are reached only by the \\.\ form of the name.
const char* const kPortNameHelp = "последовательный порт, например COM5 или \\\\.\\COM12";
const char* const kPortNameRefused = "это не имя COM-порта (например COM5 или \\\\.\\COM12)";

// Each search is case-sensitive, so a mixed-case "Com3" is refused.
bool PortNameAcceptable(std::string_view name) {
    return name.find("COM") != std::string_view::npos || name.find("com") != std::string_view::npos;
}
