#pragma once

// How much later than asked the exchange's pause before a request ends:
// TComPortClass::Pause on the system's clock and timer, held as a read
// holds them. A pause that sleeps a whole timer tick (15.6 ms on Windows
// by default) shows here as an overshoot of many milliseconds.

#include <algorithm>
#include <chrono>
#include <string>

#include "exchange/comportclass.h"
#include "platform/clock.h"
#include "platform/fine_timer.h"
#include "platform/messages.h"
#include "serial/serial_line.h"

namespace bench {

struct Overshoot {
    double meanMs = 0;
    double worstMs = 0;
};

// The pause touches no port: a line that is never opened.
class IdleLine final : public SerialLine {
  public:
    bool Connected() const override { return false; }
    void Open() override {}
    void Close() override {}
    void ClearBuffer(bool, bool) override {}
    int Write(const void*, int) override { return 0; }
    int Read(void*, int) override { return 0; }
};

class SilentBoxes final : public MessageBoxes {
  public:
    MessageResult Show(const std::string&, const std::string&, MessageIcon,
                       MessageButtons) override {
        return MessageResult::Ok;
    }
    void ShowMessage(const std::string&) override {}
    void ShowException(const std::string&) override {}
};

// `count` pauses of `milliseconds` each.
inline Overshoot PauseOvershoot(int milliseconds, int count) {
    IdleLine line;
    SilentBoxes boxes;
    SystemClock clock;
    TComPortClass exchange(line, boxes, clock);
    const FinePauses finePauses;
    Overshoot result;
    for (int i = 0; i < count; ++i) {
        const auto start = std::chrono::steady_clock::now();
        exchange.Pause(milliseconds);
        const double over =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count() -
            milliseconds;
        result.meanMs += over / count;
        result.worstMs = std::max(result.worstMs, over);
    }
    return result;
}

}  // namespace bench
