#pragma once

// The serial line as the exchange sees it: the few operations and settings
// it uses, without Qt, so that the exchange and its doubles build and run
// wherever plain C++ does. TComPort is the real one (MakeSystemPort,
// serial/system_port.h); serial/port_name.h says which names it takes.

#include <cstddef>
#include <string>

#include "platform/baud_rates.h"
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

// Bits of one character on the line: start bit, eight data bits, the parity
// bit if any, the stop bits.
constexpr int BitsPerCharacter(TParityBits parity, TStopBits stopBits) {
    return 1 + 8 + (parity == prNone ? 0 : 1) + (stopBits == sbTwoStopBits ? 2 : 1);
}

// Bits per second of a baud rate setting.
constexpr int BaudRateValue(TBaudRate rate) {
    static_assert(kBaudRates.size() == br115200 + 1, "one setting for each rate of the table");
    const auto index = static_cast<std::size_t>(rate);
    return index < kBaudRates.size() ? kBaudRates[index] : 9600;
}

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
// without words of its own gives "системная ошибка N". The numbers are the
// system's own (errno on Linux, GetLastError on Windows), so the words are
// kept per system, in the serial library.
std::string ComPortErrorText(int errorCode);

// Raised by a serial line for every failure; names the step and the system
// error.
class EComPort : public Exception {
  public:
    // A failed system call: the reason is ComPortErrorText(errorCode).
    EComPort(const std::string& step, int errorCode) : EComPort(step, ComPortErrorText(errorCode)) {
        errorCode_ = errorCode;
    }
    // A failure that no system call reported, such as a closed port.
    EComPort(const std::string& step, const std::string& systemError)
        : Exception(step + ": " + systemError), step_(step), systemError_(systemError) {}
    const std::string& Step() const { return step_; }
    const std::string& SystemError() const { return systemError_; }
    // The system error number; 0 for a failure that has none.
    int ErrorCode() const { return errorCode_; }

  private:
    std::string step_;
    std::string systemError_;
    int errorCode_ = 0;
};

// A network allowance that suits a cellular link.
inline constexpr int kDefaultNetTimeoutMs = 3000;

// A serial line: 8 data bits, no flow control. The settings are plain
// members, stored by whoever sets them and taken at the next Open (the
// time-outs at each read and write). Operations block the caller.
class SerialLine {
  public:
    SerialLine() = default;
    virtual ~SerialLine() = default;
    SerialLine(const SerialLine&) = delete;
    SerialLine& operator=(const SerialLine&) = delete;

    TBaudRate BaudRate = br9600;
    TComParity Parity;
    TStopBits StopBits = sbOneStopBit;
    std::string Port = "COM1";
    TComTimeouts Timeouts;
    // A network line's allowance for the network in milliseconds: how long
    // the head of a reply may take beyond its wire time (a cellular round
    // trip, a server's buffering). A serial port does not use it.
    int NetTimeoutMs = kDefaultNetTimeoutMs;

    virtual bool Connected() const = 0;
    // Opens Port exclusively and applies every setting; does nothing when open.
    virtual void Open() = 0;
    // Releases the port; does nothing when closed.
    virtual void Close() = 0;
    // Drops received bytes not yet read and bytes not yet sent.
    virtual void ClearBuffer(bool input, bool output) = 0;
    // Returns once n bytes are written or the write time-out has passed.
    virtual int Write(const void* buffer, int n) = 0;
    // Stores up to n bytes; returns their number. Running out of time is no
    // failure, and neither is a byte that another reader of the line took
    // first.
    virtual int Read(void* buffer, int n) = 0;
    // What the user is told when the line is lost in the middle of a
    // command; empty for the exchange's own words about a serial port.
    virtual std::string LostText() const { return {}; }
};
