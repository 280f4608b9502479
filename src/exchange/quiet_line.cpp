#include "exchange/quiet_line.h"

#include <algorithm>
#include <climits>

#include "exchange/protocol.h"

namespace {

// A quiet line is quiet for a whole reply's wire time and this much more:
// the port's own end-of-reply gap, and the scheduling of a busy machine.
constexpr std::int32_t kQuietMarginMs = 100;
// A line that does not fall quiet within the time of this many longest
// replies, and a second more, carries no late reply of ours but noise.
constexpr std::int32_t kQuietLimitReplies = 10;
constexpr std::int32_t kQuietLimitExtraMs = 1000;

// Puts the port's read time-outs back however a wait on the line ends.
class TimeoutsRestorer {
  public:
    explicit TimeoutsRestorer(SerialLine& port) : port_(port), saved_(port.Timeouts) {}
    ~TimeoutsRestorer() { port_.Timeouts = saved_; }
    TimeoutsRestorer(const TimeoutsRestorer&) = delete;
    TimeoutsRestorer& operator=(const TimeoutsRestorer&) = delete;

  private:
    SerialLine& port_;
    TComTimeouts saved_;
};

std::int32_t ElapsedMs(Clock& clock, std::int32_t sinceMs) {
    std::int32_t elapsed = clock.TimeOfDayMs() - sinceMs;
    if (elapsed < 0) elapsed += kMsPerDay;
    return elapsed;
}

}  // namespace

std::int32_t LongestReplyMs(TBaudRate baud, TParityBits parity, TStopBits stopBits) {
    const long long bits =
        static_cast<long long>(kMaxReplyLength) * BitsPerCharacter(parity, stopBits);
    const long long rate = BaudRateValue(baud);
    return static_cast<std::int32_t>((bits * 1000 + rate - 1) / rate);
}

QuietWait SizeQuietWait(std::int32_t longestReplyMs, const LateReplies::Owed& owed) {
    QuietWait wait;
    wait.quietMs = longestReplyMs + kQuietMarginMs;
    wait.limitMs = wait.quietMs + kQuietLimitReplies * longestReplyMs + kQuietLimitExtraMs;
    if (owed.horizonMs > 0) {
        // A quarter more than the device took, for its own jitter.
        wait.quietMs += owed.horizonMs + owed.horizonMs / 4;
        const long long limit =
            (owed.writes + 1LL) * (wait.quietMs + longestReplyMs) + kQuietLimitExtraMs;
        wait.limitMs = static_cast<std::int32_t>(std::min<long long>(limit, INT32_MAX));
    }
    return wait;
}

bool AwaitQuietLine(SerialLine& port, Clock& clock, const ReadBytes& read, const QuietWait& wait,
                    std::optional<std::int32_t>* heardAtMs) {
    const TimeoutsRestorer restorer(port);
    port.Timeouts.ReadTotalMultiplier = 0;
    port.Timeouts.ReadTotalConstant = wait.quietMs;
    // A clock that stands still while the port waits must not keep a busy
    // line going for ever: the line cannot bring more than this in the limit.
    const long long byteLimit = static_cast<long long>(wait.limitMs) *
                                    BaudRateValue(port.BaudRate) /
                                    (1000LL * BitsPerCharacter(port.Parity.Bits, port.StopBits)) +
                                kMaxReplyLength;
    const std::int32_t start = clock.TimeOfDayMs();
    std::uint8_t sink[kMaxReplyLength];
    long long dropped = 0;
    for (;;) {
        // Nothing within a whole read's time-out: the line was quiet for it.
        const std::int32_t got = read(sink, kMaxReplyLength);
        if (got == 0) return true;
        if (!*heardAtMs) *heardAtMs = clock.TimeOfDayMs();
        dropped += got;
        if (ElapsedMs(clock, start) >= wait.limitMs || dropped > byteLimit) return false;
    }
}
