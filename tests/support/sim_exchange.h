#pragma once

// The exchange that the archive tests run their commands on: the real
// serial port component over a pseudo-terminal against the device
// simulator, at the simulator's fastest line. Linux only.

#include <gtest/gtest.h>

#include "exchange/comportclass.h"
#include "serial/comport.h"
#include "serial/serial_line.h"
#include "sim/simulator.h"

namespace sim_exchange {

// The line of these tests: 115200 baud, no parity, two stop bits.
sim::LineSettings Line();

// Time-outs that are hang guards only, for tests whose replies all come
// within milliseconds: no case may end on them on a loaded machine.
inline constexpr TComTimeouts kHangGuards{.ReadInterval = 1000,
                                          .ReadTotalMultiplier = 10,
                                          .ReadTotalConstant = 5000,
                                          .WriteTotalMultiplier = 10,
                                          .WriteTotalConstant = 5000};

// The real port component, which can be told to fail at a given write as a
// port that was pulled out would.
class BreakablePort : public TComPort {
  public:
    int Write(const void* buffer, int n) override {
        if (++writes == failAtWrite)
            throw EComPort("Запись в порт " + Port, "устройство отключено");
        return TComPort::Write(buffer, n);
    }
    int writes = 0;
    int failAtWrite = 0;
};

// Starts `simulator` (made with Line(), its devices added) on a
// pseudo-terminal and opens `exchange` on it: the simulator's settings, a
// pause of 1 ms, and the hang guards on `port`, the exchange's line.
::testing::AssertionResult OpenOnSimulator(TComPortClass& exchange, SerialLine& port,
                                           sim::Simulator& simulator);

}  // namespace sim_exchange
