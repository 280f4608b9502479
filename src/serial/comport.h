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

// What a system error number means for a serial port, in the words shown
// to the user, with the number: "устройство отключено (ошибка 5)"; a number
// without words of its own gives "системная ошибка N".
std::string ComPortErrorText(int errorCode);

// Raised by TComPort for every failure; names the step and the system error.
class EComPort : public Exception {
  public:
    // A failed system call: the reason is ComPortErrorText(errorCode).
    EComPort(const std::string& step, int errorCode);
    // A failure that no system call reported, such as a closed port.
    EComPort(const std::string& step, const std::string& systemError);
    const std::string& Step() const { return step_; }
    const std::string& SystemError() const { return systemError_; }
    // The system error number; 0 for a failure that has none.
    int ErrorCode() const { return errorCode_; }

  private:
    std::string step_;
    std::string systemError_;
    int errorCode_ = 0;
};

// The serial port component: 8 data bits, no parity test on received
// bytes, no flow control, DTR and RTS off. The settings are stored by the
// setters and take effect at the next Open. Operations block the caller.
// A line that hangs up (a pulled adapter, a closed pseudo-terminal) makes
// every following Read, Write and ClearBuffer raise until the port is
// closed; the event loop is never woken by it.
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
    // failure, and neither is a byte that another reader of the line took
    // first.
    virtual int Read(void* buffer, int n);

  private:
    enum class LineState { Ready, Quiet, HungUp };
    // Waits up to `timeoutMs` for the line to become ready for `events`
    // (POLLIN, POLLOUT). Raises, naming `step`, when the wait itself fails.
    LineState WaitForLine(short events, int timeoutMs, const std::string& step) const;
    // How long the line takes to carry one byte with the current settings.
    std::chrono::nanoseconds ByteTime() const;

    struct Impl;
    std::unique_ptr<Impl> impl_;
};
