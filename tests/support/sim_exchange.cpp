#include "support/sim_exchange.h"

namespace sim_exchange {

sim::LineSettings Line() { return {.baud = 115200, .parity = 'N', .stopBits = 2}; }

::testing::AssertionResult OpenOnSimulator(TComPortClass& exchange, SerialLine& port,
                                           sim::Simulator& simulator) {
    simulator.StartPty();
    if (!SetFixedText(exchange.BaudText, "115200") || !SetFixedText(exchange.ParityText, "N") ||
        !SetFixedText(exchange.StopBitsText, "2") ||
        !SetFixedText(exchange.PortName, simulator.PortPath())) {
        return ::testing::AssertionFailure() << "settings too long for their fields";
    }
    exchange.SetTxDelay(1);
    port.Timeouts = kHangGuards;
    const std::int32_t code = exchange.ApplySettings();
    if (code != 0) {
        return ::testing::AssertionFailure()
               << "the port " << simulator.PortPath() << " did not open: " << code;
    }
    return ::testing::AssertionSuccess();
}

}  // namespace sim_exchange
