/*
 * Works out how long TComPort waits, from its line settings and Timeouts. ReadDeadline and
 * WriteDeadline fix when a transfer gives up, RemainingMs tells what is left until such a moment,
 * and SleepForMissing spends part of it asleep.
 */
#include "serial/comport.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "serial/comport_platform.h"
#include "serial/system_port.h"

using comport::SteadyClock;

namespace comport {

int RemainingMs(SteadyClock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now())
            .count();
    // Whole milliseconds, rounded down: 0.9 ms left gives 0, as does a deadline already past.
    return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace comport

std::unique_ptr<SerialLine> MakeSystemPort() { return std::make_unique<TComPort>(); }

std::chrono::nanoseconds TComPort::ByteTime() const {
    const int bits = BitsPerCharacter(Parity.Bits, StopBits);
    // 10 bits at 9600 baud give 1'041'666 ns.
    return std::chrono::nanoseconds(1'000'000'000LL * bits / BaudRateValue(BaudRate));
}

int TComPort::SleepForMissing(int missing, std::chrono::steady_clock::time_point deadline,
                              int waitMs) const {
    // The cap keeps the interval rule within a few milliseconds.
    const auto now = SteadyClock::now();
    // At 1.04 ms a byte, 8 missing bytes give about 7.3 ms and 20 are cut to 10 ms; a single one
    // gives 0, so no sleep.
    const auto expected =
        std::min<SteadyClock::duration>(ByteTime() * (missing - 1), std::chrono::milliseconds(10));
    const auto until = std::min(now + expected, deadline);
    if (until - now < std::chrono::microseconds(500)) return waitMs;
    std::this_thread::sleep_until(until);
    return 0;
}

// A multiplier of 2, a constant of 50 and n = 10 give 70 ms from now.
SteadyClock::time_point TComPort::ReadDeadline(int n) const {
    return SteadyClock::now() +
           std::chrono::milliseconds(Timeouts.ReadTotalMultiplier * static_cast<long long>(n) +
                                     Timeouts.ReadTotalConstant);
}

SteadyClock::time_point TComPort::WriteDeadline(int n) const {
    return SteadyClock::now() +
           std::chrono::milliseconds(Timeouts.WriteTotalMultiplier * static_cast<long long>(n) +
                                     Timeouts.WriteTotalConstant);
}
