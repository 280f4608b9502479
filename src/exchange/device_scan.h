#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "exchange/comportclass.h"
#include "platform/fine_timer.h"
#include "serial/serial_line.h"

// The bus scan: one archive block request (function 67, block 1) to each
// device number, one attempt each, with a time-out for the first byte that
// fits the line instead of the read's budgets, so that a silent number
// costs a fraction of a second rather than seconds.
//
// It does not go through Request: a failed request ends with the 300 ms
// pause, and the request after it first waits for a quiet line, which
// alone would make a scan of 31 numbers too slow; each number's request is
// preceded by a clear of the port's buffers instead. It runs the
// same steps through the exchange's own pause, write and read, so that the
// exchange's observer sees them, and reports a result for every number.

inline constexpr int kFirstDevice = 1;
inline constexpr int kLastDevice = 31;
// How long a device may take to begin its reply.
inline constexpr int kDeviceReactionMs = 150;

// What answered at a device number. Silence is not a finding.
enum class ScanAnswer {
    Reply,       // a correct reply
    Exception,   // an exception reply; `code` is its exception code
    BadCrc,      // a whole reply with a wrong checksum: a device is there, the line is poor
    Incomplete,  // the reply stopped short
    Foreign,     // a reply with another function code
};

struct ScanFinding {
    int device = 0;  // 1 to 31
    ScanAnswer answer = ScanAnswer::Reply;
    // The result code Request would give: 0, the exception code, 131, 129 or 128.
    std::int32_t code = 0;

    bool operator==(const ScanFinding&) const = default;
};

// What a finding tells the user, without the device number.
std::string DescribeFinding(const ScanFinding& finding);

// The read time-outs of a scan attempt: the first byte may take the
// device's reaction and 20 character times; the reply, once begun, gets two
// character times a byte. The interval rule stays as it is.
TComTimeouts ScanTimeouts(const TComTimeouts& current, int baud, TParityBits parity,
                          TStopBits stopBits, int reactionMs = kDeviceReactionMs);

// A scan on the exchange's open port. While it exists the port reads with
// the scan's time-outs; the destructor puts them back, also when an
// exception of the port ends the scan. The exchange's working values,
// repeat budgets and pauses are never changed. When the last number asked
// did not answer in full, its reply may still come: the exchange's next
// request then first waits for a quiet line, as after a failed attempt of
// its own.
class DeviceScan {
  public:
    explicit DeviceScan(TComPortClass& exchange, int reactionMs = kDeviceReactionMs);
    ~DeviceScan();
    DeviceScan(const DeviceScan&) = delete;
    DeviceScan& operator=(const DeviceScan&) = delete;

    // Asks device `device` (1 to 31) once; what answered, or nothing.
    // Exceptions of the port (a lost port) are not caught.
    std::optional<ScanFinding> Probe(int device);

  private:
    TComPortClass& exchange_;
    TComTimeouts savedTimeouts_;
    // The pause before each probe ends on time for the whole scan.
    FinePauses finePauses_;
    // A number that did not answer in full may still do so, late.
    bool unanswered_ = false;
};
