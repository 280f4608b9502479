// The exchange reading whatever comes down the line.
//
// Input: three header bytes, then the bytes the line delivers.
//   byte 0  function: below 0x80 the archive block request (67); otherwise
//           AllowedFunctions[byte & 0x0F]
//   byte 1  number of data bytes of the request (the block request: 2, the
//           data 0 and a block number)
//   byte 2  size of the caller's reply buffer; 0 means 133, the read command's
//   rest    what arrives on the line, handed to Read in the chunks it asks for
//
// The port clears nothing: the rest of the input stands for bytes that
// arrive after whatever clearing happens, so that one input drives repeats,
// late bytes and a final good reply in one request. Time is virtual and
// moves only as a real port would make the caller wait, so pauses and
// time-outs cost nothing.
//
// Invariants: nothing is written past the reply buffer (AddressSanitizer);
// the result is an outcome of the line (never an unknown function or a
// closed port), with its code 0 to 255; success for a function with a reply
// means the buffer holds ReplyLength bytes that end with their CRC; no request writes more than
// Repeats1 x Repeats2 frames, or waits without end.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "exchange/comportclass.h"
#include "fuzz_support.h"
#include "platform/clock.h"
#include "serial/serial_line.h"
#include "support/scripted.h"
#include "support/virtual_clock.h"

namespace {

constexpr std::uint8_t kFunctionArchiveBlock = 67;
constexpr std::uint8_t kFunctionNoReply = 0x45;
constexpr std::uint8_t kFunctionClock = 0x46;
constexpr std::size_t kCommandReplyBuffer = 133;

// A virtual clock that fails the run instead of hanging it when a wait runs
// away: far more virtual time than the longest request (50 attempts with
// their pauses and read time-outs), or the clock read in a spin.
class BoundedClock final : public Clock {
  public:
    std::int32_t TimeOfDayMs() override {
        FUZZ_CHECK(++readings_ < kMaxReadings);
        return inner_.TimeOfDayMs();
    }
    LocalDateTime Now() override { return inner_.Now(); }
    void SleepFor(std::chrono::microseconds duration) override { Advance(duration); }

    void Advance(std::chrono::microseconds duration) {
        inner_.Advance(duration);
        FUZZ_CHECK(inner_.ElapsedUs() - startUs_ < kMaxElapsedUs);
    }
    void Reset() {
        inner_ = VirtualClock();
        startUs_ = inner_.ElapsedUs();
        readings_ = 0;
    }

  private:
    static constexpr std::int64_t kMaxElapsedUs = 3'600LL * 1'000'000;
    static constexpr long kMaxReadings = 10'000'000;
    VirtualClock inner_;
    std::int64_t startUs_ = inner_.ElapsedUs();
    long readings_ = 0;
};

// An open port whose line delivers the fuzz input. A read that comes up
// short makes the caller wait as long as a real one would.
class FuzzPort final : public SerialLine {
  public:
    explicit FuzzPort(BoundedClock& clock) : clock_(clock) {}

    void Start(std::span<const std::uint8_t> line) {
        line_ = line;
        writes = 0;
        writtenFrame.clear();
    }

    bool Connected() const override { return true; }
    void Open() override {}
    void Close() override {}
    void ClearBuffer(bool, bool) override {}

    int Write(const void* buffer, int n) override {
        ++writes;
        const auto* bytes = static_cast<const std::uint8_t*>(buffer);
        writtenFrame.assign(bytes, bytes + n);
        return n;
    }

    int Read(void* buffer, int n) override {
        FUZZ_CHECK(n >= 0);
        const int got = std::min<int>(n, static_cast<int>(line_.size()));
        std::copy_n(line_.begin(), got, static_cast<std::uint8_t*>(buffer));
        line_ = line_.subspan(static_cast<std::size_t>(got));
        if (got == 0) {
            clock_.Advance(std::chrono::milliseconds(
                static_cast<std::int64_t>(Timeouts.ReadTotalMultiplier) * n +
                Timeouts.ReadTotalConstant));
        } else if (got < n) {
            clock_.Advance(std::chrono::milliseconds(Timeouts.ReadInterval));
        }
        return got;
    }

    int writes = 0;
    std::vector<std::uint8_t> writtenFrame;

  private:
    BoundedClock& clock_;
    std::span<const std::uint8_t> line_;
};

struct Harness {
    BoundedClock clock;
    FuzzPort port{clock};
    ScriptedMessageBoxes messages;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // One harness for the whole run: the fuzzer calls this function many
    // thousands of times.
    static Harness* const harness = new Harness;
    fuzz::InputReader input(data, size);
    const std::uint8_t functionByte = input.Byte();
    const std::uint8_t function =
        functionByte < 0x80 ? kFunctionArchiveBlock : AllowedFunctions[functionByte & 0x0F];
    const std::int32_t dataLength = input.Byte(2);
    const std::uint8_t bufferByte = input.Byte();
    const std::size_t bufferSize = bufferByte == 0 ? kCommandReplyBuffer : bufferByte;

    harness->clock.Reset();
    harness->messages.Clear();
    harness->port.Start(input.Take(input.Left()));
    TComPortClass exchange(harness->port, harness->messages, harness->clock);
    std::vector<std::uint8_t> requestData(static_cast<std::size_t>(dataLength), 0);
    if (dataLength >= 2) requestData[1] = 1;  // block 1
    // Exactly the buffer's size on the heap, so that a write one byte past
    // it is caught.
    auto reply = std::make_unique<std::uint8_t[]>(bufferSize);
    const ExchangeResult result =
        exchange.Transact(0, function, dataLength, requestData.data(), {reply.get(), bufferSize});

    // An open port and a known function: the line alone decides, and every
    // outcome of the line has its code among those Request returns.
    FUZZ_CHECK(result.Outcome() != ExchangeOutcome::UnknownFunction &&
               result.Outcome() != ExchangeOutcome::PortClosed &&
               result.Outcome() != ExchangeOutcome::PortNotOpened);
    FUZZ_CHECK(result.Code() >= 0 && result.Code() <= 255);
    FUZZ_CHECK(result.Ok() == (result.Code() == kResultOk));
    FUZZ_CHECK(harness->port.writes >= 1);
    FUZZ_CHECK(harness->port.writes <= exchange.Repeats1 * exchange.Repeats2);
    FUZZ_CHECK(harness->port.writtenFrame.size() == static_cast<std::size_t>(dataLength) + 4);
    FUZZ_CHECK(fuzz::EndsWithCrc(harness->port.writtenFrame));
    FUZZ_CHECK(harness->messages.Shown().empty());
    if (result.Ok() && function != kFunctionNoReply && function != kFunctionClock) {
        FUZZ_CHECK(exchange.ReplyLength >= 4);
        FUZZ_CHECK(static_cast<std::size_t>(exchange.ReplyLength) <= bufferSize);
        const std::span<const std::uint8_t> whole(reply.get(),
                                                  static_cast<std::size_t>(exchange.ReplyLength));
        FUZZ_CHECK(fuzz::EndsWithCrc(whole));
        FUZZ_CHECK(whole[1] == function || whole[1] == (function | 0x80));
    }
    return 0;
}
