#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "platform/exception.h"

enum TBaudRate {
    br110,
    br300,
    br600,
    br1200,
    br2400,
    br4800,
    br9600,
    br14400,
    br19200,
    br38400,
    br56000,
    br57600,
    br115200,
};

enum TParityBits { prNone, prOdd, prEven };
enum TStopBits { sbOneStopBit, sbTwoStopBits };

// Bits per second of a baud rate setting.
int BaudRateValue(TBaudRate rate);

struct TComParity {
    TParityBits Bits = prNone;
};

// Read and write time-outs in milliseconds. A read ends ReadInterval after
// a byte with no next one, and at the latest after
// ReadTotalMultiplier x n + ReadTotalConstant; a write of n bytes gives up
// after WriteTotalMultiplier x n + WriteTotalConstant.
struct TComTimeouts {
    int ReadInterval = 100;
    int ReadTotalMultiplier = 100;
    int ReadTotalConstant = 1000;
    int WriteTotalMultiplier = 100;
    int WriteTotalConstant = 1000;
};

// Raised by TComPort for every failure; names the step and the system error.
class EComPort : public Exception {
  public:
    EComPort(const std::string& step, const std::string& systemError);
    const std::string& Step() const { return step_; }
    const std::string& SystemError() const { return systemError_; }

  private:
    std::string step_;
    std::string systemError_;
};

// The serial port component: 8 data bits, no parity test on received
// bytes, no flow control, DTR and RTS off. The settings are stored by the
// setters and take effect at the next Open. Operations block the caller.
// The operations are virtual so that logic above can be tested against a
// scripted port.
class TComPort {
  public:
    TComPort();
    virtual ~TComPort();
    TComPort(const TComPort&) = delete;
    TComPort& operator=(const TComPort&) = delete;

    TBaudRate BaudRate = br9600;
    TComParity Parity;
    TStopBits StopBits = sbOneStopBit;
    std::string Port = "COM1";
    TComTimeouts Timeouts;

    virtual bool Connected() const;
    // Opens Port exclusively and applies every setting; does nothing when open.
    virtual void Open();
    // Releases the port; does nothing when closed.
    virtual void Close();
    // Drops received bytes not yet read and bytes not yet sent.
    virtual void ClearBuffer(bool input, bool output);
    // Returns once n bytes are written or the write time-out has passed.
    virtual int Write(const void* buffer, int n);
    // Stores up to n bytes; returns their number. Running out of time is no
    // failure.
    virtual int Read(void* buffer, int n);

  private:
    // How long the line takes to carry one byte with the current settings.
    std::chrono::nanoseconds ByteTime() const;

    struct Impl;
    std::unique_ptr<Impl> impl_;
};
