/*
 * Picks the line class by the address's kind.
 */
#include "serial/make_line.h"

#include "serial/net_line.h"
#include "serial/rfc2217_line.h"
#include "serial/system_port.h"

std::unique_ptr<SerialLine> MakeLine(const LineAddress& address) {
    std::unique_ptr<SerialLine> line;
    switch (address.kind) {
        case LineKind::Serial:
            line = MakeSystemPort();
            break;
        case LineKind::Tcp:
            line = std::make_unique<TcpLine>(address);
            break;
        case LineKind::Rfc2217:
            line = std::make_unique<Rfc2217Line>(address);
            break;
    }
    // The system port is made without the address and gets its name only here; a TcpLine has
    // already set the same text in its constructor.
    line->Port = address.Text();
    return line;
}
