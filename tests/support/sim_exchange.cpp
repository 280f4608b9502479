#include "support/sim_exchange.h"

#include <chrono>
#include <thread>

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
    // Another test's port list may be probing the simulator's pty at this
    // very moment (the list opens every port it offers): a refused open is
    // tried again, briefly.
    std::int32_t code = exchange.ApplySettings();
    for (int attempt = 0; code != 0 && attempt < 20; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        code = exchange.ApplySettings();
    }
    if (code != 0) {
        return ::testing::AssertionFailure()
               << "the port " << simulator.PortPath() << " did not open: " << code;
    }
    return ::testing::AssertionSuccess();
}

}  // namespace sim_exchange
