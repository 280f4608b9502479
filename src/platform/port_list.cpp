/*
 * Turns what is known of a port into Russian text for the user. PortDetails decides which facts
 * appear and in what order; PortLine and PortToolTip join that same list with different
 * separators, so both show the same facts.
 */
#include "platform/port_list.h"

#include <cstdio>

namespace {

// Pads with zeros to four digits, so 0x403 becomes "0403"; a 16-bit value never needs more.
std::string Hex4(std::uint16_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(value));
    return text;
}

std::string Join(const std::vector<std::string>& parts, const std::string& separator) {
    std::string text;
    for (const std::string& part : parts) {
        if (!text.empty()) text += separator;
        text += part;
    }
    return text;
}

}  // namespace

std::vector<std::string> PortDetails(const PortInfo& port) {
    std::vector<std::string> lines;
    if (port.simulator) {
        std::string line = "Симулятор ОРБИ-3 (orbi3-sim";
        // A process id of 0 means unknown and is left out.
        if (port.simulatorPid > 0) line += ", процесс " + std::to_string(port.simulatorPid);
        lines.push_back(line + ")");
    }
    if (!port.description.empty()) lines.push_back("Описание: " + port.description);
    if (!port.manufacturer.empty()) lines.push_back("Производитель: " + port.manufacturer);
    if (!port.serialNumber.empty()) lines.push_back("Серийный номер: " + port.serialNumber);
    // Either id is enough for the line: vendor 0x0403 without a product gives "0403:" followed by
    // question marks.
    if (port.vendorId || port.productId) {
        lines.push_back("USB: " + (port.vendorId ? Hex4(*port.vendorId) : std::string("????")) +
                        ":" + (port.productId ? Hex4(*port.productId) : std::string("????")));
    }
    if (port.state == PortState::Busy) lines.push_back("Занят другой программой");
    if (port.state == PortState::Unavailable) {
        lines.push_back(port.problem.empty() ? std::string("Не открывается")
                                             : "Не открывается: " + port.problem);
    }
    // Must stay after all other additions; it also guarantees that the joined text is never empty
    // after the path.
    if (lines.empty()) lines.push_back("Сведений нет");
    return lines;
}

std::string PortLine(const PortInfo& port) {
    return port.path + "  " + Join(PortDetails(port), "; ");
}

std::string PortToolTip(const PortInfo& port) {
    return port.path + "\n" + Join(PortDetails(port), "\n");
}
