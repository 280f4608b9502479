#pragma once

#include <cstdint>
#include <optional>

#include "exchange/late_replies.h"
#include "exchange/line_io.h"
#include "platform/clock.h"
#include "serial/serial_line.h"

// How long to wait for a quiet line before a write: the line must have been
// quiet for `quietMs`, and a line that is not quiet within `limitMs` is
// given up on.
struct QuietWait {
    std::int32_t quietMs = 0;
    std::int32_t limitMs = 0;

    bool operator==(const QuietWait&) const = default;
};

// The wire time of the longest reply at these line settings.
std::int32_t LongestReplyMs(TBaudRate baud, TParityBits parity, TStopBits stopBits);

// A whole reply's time and a margin; with replies owed, as long again as
// the device took, for each of them.
QuietWait SizeQuietWait(std::int32_t longestReplyMs, const LateReplies::Owed& owed);

// Reads through `read` and drops what the line brings until it has been
// quiet for `wait.quietMs`, with the port's read time-outs set for that
// and put back afterwards. False when it does not fall quiet within
// `wait.limitMs`; `heardAtMs` gets the time of day at which the first
// bytes were seen.
bool AwaitQuietLine(SerialLine& port, Clock& clock, const ReadBytes& read, const QuietWait& wait,
                    std::optional<std::int32_t>* heardAtMs);
