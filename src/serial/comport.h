#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "serial/serial_line.h"

// The serial port component: 8 data bits, no parity test on received
// bytes, no flow control, DTR and RTS off. The settings are stored by the
// setters and take effect at the next Open. Operations block the caller.
// A line that hangs up (a pulled adapter, a closed pseudo-terminal) makes
// every following Read, Write and ClearBuffer raise until the port is
// closed; the event loop is never woken by it.
class TComPort : public SerialLine {
  public:
    TComPort();
    ~TComPort() override;

    bool Connected() const override;
    // Opens Port exclusively and applies every setting; does nothing when open.
    void Open() override;
    // Releases the port; does nothing when closed.
    void Close() override;
    // Drops received bytes not yet read and bytes not yet sent.
    void ClearBuffer(bool input, bool output) override;
    // Returns once n bytes are written or the write time-out has passed.
    int Write(const void* buffer, int n) override;
    // Stores up to n bytes; returns their number. Running out of time is no
    // failure, and neither is a byte that another reader of the line took
    // first.
    int Read(void* buffer, int n) override;

  private:
    // How long the line takes to carry one byte with the current settings.
    std::chrono::nanoseconds ByteTime() const;
    // When a read, or a write, of n bytes gives up at the latest.
    std::chrono::steady_clock::time_point ReadDeadline(int n) const;
    std::chrono::steady_clock::time_point WriteDeadline(int n) const;
    // The `missing` bytes of a read cannot come faster than the line carries
    // them: sleeps through most of that time, up to `deadline`, instead of
    // waking for each byte. Returns how long the read may then wait for the
    // line: 0 after a sleep, `waitMs` otherwise.
    int SleepForMissing(int missing, std::chrono::steady_clock::time_point deadline,
                        int waitMs) const;

    struct Impl;
    std::unique_ptr<Impl> impl_;
};
