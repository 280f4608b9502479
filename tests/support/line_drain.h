#pragma once

// For tests that share one simulator's line between cases: the line emptied
// before a case, so that bytes a case before it left coming (a reply it
// read only in part, a trickle still going) never reach the next case.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "serial/serial_line.h"

namespace line_test {

// Reads and drops what `line` brings until a read has found nothing for
// `quiet`, which must be longer than any pause between the bytes of a reply
// on that line (its longest trickle gap or reply delay), then checks it
// empty. Fails if the line is not quiet within `guard`, a hang guard only.
// The line's time-outs are put back afterwards.
inline ::testing::AssertionResult DrainLine(
    SerialLine& line, std::chrono::milliseconds quiet,
    std::chrono::milliseconds guard = std::chrono::minutes(1)) {
    const TComTimeouts saved = line.Timeouts;
    // A read ends after `quiet` with nothing, or `quiet` after its last byte.
    line.Timeouts.ReadInterval = static_cast<int>(quiet.count());
    line.Timeouts.ReadTotalMultiplier = 0;
    line.Timeouts.ReadTotalConstant = static_cast<int>(quiet.count());
    const auto end = std::chrono::steady_clock::now() + guard;
    std::vector<std::uint8_t> sink(1024);
    long long dropped = 0;
    bool empty = false;
    while (!empty && std::chrono::steady_clock::now() < end) {
        const int got = line.Read(sink.data(), static_cast<int>(sink.size()));
        dropped += got;
        empty = got == 0;
    }
    line.Timeouts = saved;
    if (!empty) {
        return ::testing::AssertionFailure()
               << line.Port << " was not quiet for " << quiet.count() << " ms within "
               << guard.count() << " ms; " << dropped << " bytes dropped";
    }
    return ::testing::AssertionSuccess() << dropped << " bytes dropped from " << line.Port;
}

}  // namespace line_test
