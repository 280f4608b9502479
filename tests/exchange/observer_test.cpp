// What an observer of the exchange is told, step by step and in virtual
// time, against a scripted device; and the log lines made from it.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "exchange/exchange_log.h"
#include "exchange/exchange_observer.h"
#include "exchange_fixture.h"

namespace exchange_test {
namespace {

using Kind = ExchangeEventKind;

// An event as the observer saw it, with its bytes copied out (the event's
// own point into the exchange) and its time in ms from the clock's start.
struct Seen {
    // Equality takes in every field. The builders below set just those that belong to a kind and
    // leave the rest at these defaults, so an event that carries, say, a code with a pause does
    // not match.
    Kind kind = Kind::Result;
    std::int64_t us = 0;
    Bytes bytes{};
    std::int32_t asked = 0;
    std::int32_t milliseconds = 0;
    std::int32_t code = 0;
    std::int32_t deviceIndex = 0;
    std::string port{};

    bool operator==(const Seen&) const = default;
};

// The switch has no default label, so a compiler that warns about unhandled enum values can point
// out a new kind here; such a kind would print as Result.
const char* KindName(Kind kind) {
    switch (kind) {
        case Kind::Clear:
            return "Clear";
        case Kind::Pause:
            return "Pause";
        case Kind::Write:
            return "Write";
        case Kind::Read:
            return "Read";
        case Kind::Repeat:
            return "Repeat";
        case Kind::Result:
            break;
    }
    return "Result";
}

void PrintTo(const Seen& seen, std::ostream* os) {
    *os << KindName(seen.kind) << " at " << seen.us << " us";
    if (!seen.bytes.empty() || seen.kind == Kind::Read) *os << " [" << HexBytes(seen.bytes) << "]";
    if (seen.kind == Kind::Read) *os << " of " << seen.asked;
    if (seen.kind == Kind::Pause) *os << " " << seen.milliseconds << " ms";
    if (seen.kind == Kind::Repeat || seen.kind == Kind::Result) {
        *os << " code " << seen.code << " device " << seen.deviceIndex << " " << seen.port;
    }
}

class Recorder final : public ExchangeObserver {
  public:
    // originUs is subtracted from every event time, so a test can state times from the moment its
    // request began; 0 does where times are not compared.
    explicit Recorder(std::int64_t originUs) : originUs_(originUs) {}
    void OnExchangeEvent(const ExchangeEvent& e) override {
        // Positional, so the order must be that of the fields in Seen. asked, milliseconds, code
        // and deviceIndex are all 32-bit integers there, and swapping two could go unnoticed by
        // the compiler.
        seen.push_back({e.kind, e.timeUs - originUs_, Bytes(e.bytes.begin(), e.bytes.end()),
                        e.asked, e.milliseconds, e.code, e.deviceIndex, std::string(e.portName)});
    }
    std::vector<Seen> seen;

  private:
    std::int64_t originUs_;
};

constexpr std::int64_t Ms(std::int64_t ms) { return ms * 1000; }

Seen ClearBoth(std::int64_t ms) { return {.kind = Kind::Clear, .us = Ms(ms)}; }
// A pause is reported as it begins: its time is the start and length runs from there, so 25 ms
// from 0 puts the write at 25.
Seen PauseOf(std::int64_t ms, std::int32_t length) {
    return {.kind = Kind::Pause, .us = Ms(ms), .milliseconds = length};
}
Seen Wrote(std::int64_t ms, Bytes bytes) {
    return {.kind = Kind::Write, .us = Ms(ms), .bytes = std::move(bytes)};
}
// A read is reported once it has ended, so its time includes the wait: asked for at 25, a head
// that never comes is seen at 25 + 1300 = 1325.
Seen Got(std::int64_t ms, std::int32_t asked, Bytes bytes) {
    return {.kind = Kind::Read, .us = Ms(ms), .bytes = std::move(bytes), .asked = asked};
}
// COM1 is the port name the table's requests run under, and the device index stays at its default
// 0.
Seen Repeat(std::int64_t ms, std::int32_t code) {
    return {.kind = Kind::Repeat, .us = Ms(ms), .code = code, .port = "COM1"};
}
Seen Result(std::int64_t ms, std::int32_t code) {
    return {.kind = Kind::Result, .us = Ms(ms), .code = code, .port = "COM1"};
}

// Needs from + count to lie within bytes; nothing checks it.
Bytes Part(const Bytes& bytes, std::size_t from, std::size_t count) {
    return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                 bytes.begin() + static_cast<std::ptrdiff_t>(from + count));
}

// Device 1, function 67, block 1, and its replies.
const Bytes kRequest{0x01, 0x43, 0x00, 0x01, 0x31, 0xCC};
// Seven bytes: a head of three whose last byte, 2, gives the data length, two data bytes and two
// of CRC. The exchange reads it as 3 and then 2 + 2 = 4 bytes.
const Bytes kGood = WithCrc({0x01, 0x43, 0x02, 0xAA, 0xBB});
// The same two reads of 3 and 4 bytes take place as for kGood; the difference shows only after
// them, as code 131.
const Bytes kBadCrc = Flipped(kGood, 6);
// Function 0x43 with the top bit set, then the code 6 that the request returns. The expected
// events end after the head: the two CRC bytes are not read.
const Bytes kBusy = WithCrc({0x01, 0xC3, 0x06});

// Bytes that come on the line at a moment of the test, whether or not a
// request asked for them.
struct Arrival {
    std::int64_t atMs;
    Bytes bytes;
};

// In RepeatAfterSilence the first read gives up at 1325, the failure pause ends at 1625, the write
// pause at 1650, and 371 ms of quiet bring the second write to 2021.
struct ObservedCase {
    const char* name;
    // One entry for each write, in order; an empty entry is a device that stays silent.
    std::vector<Bytes> script;
    std::vector<Seen> expected;
    // BadCrcUntilTheBudgetRunsOut sets this to 2: the second bad reply still gets its 300 ms
    // pause, 721 to 1021, but no Repeat, only the Result.
    std::int32_t repeats2 = 10;
    std::uint8_t function = 0x43;
    bool connected = true;
    // In the late-reply case the bytes are there at 1400, before the quiet wait begins at 1650.
    // That read takes them and ends 100 ms later, at 1750, and a full 371 ms of quiet must follow,
    // to 2121.
    std::vector<Arrival> arrivals = {};
};

void PrintTo(const ObservedCase& c, std::ostream* os) { *os << c.name; }

// The pause before each write is 25 ms, after a failure 300 ms; a read
// that gets nothing of 3 bytes waits 1300 ms. After a failed attempt the
// line is read until it has been quiet for a whole reply's time (271 ms at
// 9600 baud, 8N1) and 100 ms more before the request goes out again: a
// read of 260 bytes that waits 371 ms for a first byte, and ends 100 ms
// after the last one.
const ObservedCase kObservedCases[] = {
    {.name = "Success",
     .script = {kGood},
     .expected = {ClearBoth(0), PauseOf(0, 25), Wrote(25, kRequest), Got(25, 3, Part(kGood, 0, 3)),
                  Got(25, 4, Part(kGood, 3, 4)), Result(25, 0)}},
    {.name = "RepeatAfterSilence",
     .script = {{}, kGood},
     .expected = {ClearBoth(0), PauseOf(0, 25), Wrote(25, kRequest), Got(1325, 3, {}),
                  PauseOf(1325, 300), Repeat(1625, 130), PauseOf(1625, 25), Got(2021, 260, {}),
                  Wrote(2021, kRequest), Got(2021, 3, Part(kGood, 0, 3)),
                  Got(2021, 4, Part(kGood, 3, 4)), Result(2021, 0)}},
    // The reply to the first attempt comes after its read gave up: the wait
    // for a quiet line takes it off the line, then the request is repeated.
    {.name = "LateReplyIsReadOffBeforeTheRepeat",
     .script = {{}, kGood},
     .expected = {ClearBoth(0), PauseOf(0, 25), Wrote(25, kRequest), Got(1325, 3, {}),
                  PauseOf(1325, 300), Repeat(1625, 130), PauseOf(1625, 25), Got(1750, 260, kGood),
                  Got(2121, 260, {}), Wrote(2121, kRequest), Got(2121, 3, Part(kGood, 0, 3)),
                  Got(2121, 4, Part(kGood, 3, 4)), Result(2121, 0)},
     .arrivals = {{1400, kGood}}},
    {.name = "BadCrcUntilTheBudgetRunsOut",
     .script = {kBadCrc, kBadCrc},
     .expected = {ClearBoth(0), PauseOf(0, 25), Wrote(25, kRequest),
                  Got(25, 3, Part(kBadCrc, 0, 3)), Got(25, 4, Part(kBadCrc, 3, 4)),
                  PauseOf(25, 300), Repeat(325, 131), PauseOf(325, 25), Got(721, 260, {}),
                  Wrote(721, kRequest), Got(721, 3, Part(kBadCrc, 0, 3)),
                  Got(721, 4, Part(kBadCrc, 3, 4)), PauseOf(721, 300), Result(1021, 131)},
     .repeats2 = 2},
    {.name = "ExceptionReply",
     .script = {kBusy},
     .expected = {ClearBoth(0), PauseOf(0, 25), Wrote(25, kRequest), Got(25, 3, Part(kBusy, 0, 3)),
                  Result(25, 6)}},
    {.name = "UnknownFunctionSendsNothing",
     .script = {},
     .expected = {Result(0, 1)},
     .function = 16},
    {.name = "ClosedPort", .script = {}, .expected = {Result(0, 256)}, .connected = false},
};

class ObserverTest : public ExchangeFixture, public ::testing::WithParamInterface<ObservedCase> {};

TEST_P(ObserverTest, ReportsEveryStepInOrder) {
    const ObservedCase& c = GetParam();
    port.connected = c.connected;
    port.replies.assign(c.script.begin(), c.script.end());
    // Has to be queued before the request, because Request runs through the whole exchange in
    // virtual time before it returns.
    for (const Arrival& arrival : c.arrivals) port.ArriveAt(arrival.atMs, arrival.bytes);
    exchange.Repeats2 = c.repeats2;
    Recorder recorder(clock.MonotonicUs());
    exchange.SetObserver(&recorder);

    Bytes reply(133, 0);
    // With index 0 and function 0x43 these two bytes make up kRequest: address 1, 43, 00 01, then
    // the CRC.
    const std::uint8_t data[2] = {0, 1};
    const std::int32_t result = exchange.Request(0, c.function, 2, data, reply);

    // Fatal on failure, since back() on an empty vector is undefined.
    ASSERT_FALSE(recorder.seen.empty());
    EXPECT_EQ(result, recorder.seen.back().code);
    EXPECT_EQ(recorder.seen, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Transactions, ObserverTest, ::testing::ValuesIn(kObservedCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ExchangeFixture, NoObserverByDefaultAndNoneAfterItIsTakenAway) {
    EXPECT_EQ(exchange.Observer(), nullptr);
    Recorder recorder(0);
    exchange.SetObserver(&recorder);
    exchange.SetObserver(nullptr);
    port.connected = true;
    port.replies = {kGood};
    Bytes reply(133, 0);
    const std::uint8_t data[2] = {0, 1};
    EXPECT_EQ(exchange.Request(0, 0x43, 2, data, reply), 0);
    EXPECT_TRUE(recorder.seen.empty());
}

TEST_F(ExchangeFixture, RepeatAndResultNameTheDeviceAndPortOfTheRequest) {
    port.connected = true;
    SetFixedText(exchange.PortName, "/dev/ttyUSB0");
    Recorder recorder(0);
    exchange.SetObserver(&recorder);
    Bytes reply(133, 0);
    const std::uint8_t data[2] = {0, 1};
    // With no reply scripted, both allowed attempts end in silence: the first gives a Repeat, the
    // second the Result, each with code 130, hence the two events checked below.
    exchange.Repeats1 = 2;
    EXPECT_EQ(exchange.Request(30, 0x43, 2, data, reply), 130);
    std::vector<Seen> named;
    for (const Seen& seen : recorder.seen) {
        if (seen.kind == Kind::Repeat || seen.kind == Kind::Result) named.push_back(seen);
    }
    ASSERT_EQ(named.size(), 2u);
    for (const Seen& seen : named) {
        EXPECT_EQ(seen.deviceIndex, 30);
        EXPECT_EQ(seen.port, "/dev/ttyUSB0");
        EXPECT_EQ(seen.code, 130);
    }
}

// ---------------------------------------------------------------- log lines

ExchangeEvent At(std::int64_t us, ExchangeEvent event) {
    event.timeUs = us;
    return event;
}

TEST(ExchangeLogFormatter, OneLinePerEventWithTimeSinceTheCommandBegan) {
    const Bytes frame{0x01, 0x43, 0x00, 0x01, 0x31, 0xCC};
    const Bytes head{0x01, 0x43, 0x80};
    const std::int64_t start = 5'000'000'123;
    const struct {
        ExchangeEvent event;
        const char* line;
    } cases[] = {
        {At(start, {.kind = Kind::Clear}), "     0.000   очистка буферов приема и передачи"},
        {At(start + 4, {.kind = Kind::Pause, .milliseconds = 25}), "     0.004   пауза 25 мс"},
        {At(start + 25'200, {.kind = Kind::Write, .bytes = frame}),
         "    25.200 → 01 43 00 01 31 CC"},
        {At(start + 31'999, {.kind = Kind::Read, .bytes = head, .asked = 3}),
         "    31.999 ← (3 из 3) 01 43 80"},
        {At(start + 1'331'000, {.kind = Kind::Read, .asked = 130}), "  1331.000 ← (0 из 130)"},
        {At(start + 1'631'000,
            {.kind = Kind::Repeat, .code = 130, .deviceIndex = 4, .portName = "/dev/ttyUSB0"}),
         "  1631.000   повтор после 130: устройство 5 /dev/ttyUSB0 не отвечает на запрос"},
        {At(start + 1'700'000, {.kind = Kind::Result, .code = 0, .deviceIndex = 4}),
         "  1700.000   результат 0: успешно"},
        {At(start + 1'800'000,
            {.kind = Kind::Result, .code = 6, .deviceIndex = 4, .portName = "/dev/ttyUSB0"}),
         "  1800.000   результат 6: устройство 5 /dev/ttyUSB0 Идет запись базы данных. Ждите."},
        {At(start + 1'234'567'890'000, {.kind = Kind::Result, .code = 256}),
         "1234567890.000   результат 256: Не выбран COM-порт."},
    };
    // The first event formatted becomes time zero, so the rows have to run in this order through
    // one formatter. Times come in microseconds and show as milliseconds with three decimals:
    // start + 25,200 gives 25.200.
    ExchangeLogFormatter formatter;
    for (const auto& c : cases) EXPECT_EQ(formatter.Format(c.event), c.line);
}

TEST(ExchangeLogFormatter, EachCommandCountsFromZero) {
    ExchangeLogFormatter formatter;
    EXPECT_EQ(formatter.Format(At(7'000, {.kind = Kind::Pause, .milliseconds = 1})),
              "     0.000   пауза 1 мс");
    EXPECT_EQ(formatter.Format(At(9'500, {.kind = Kind::Pause, .milliseconds = 1})),
              "     2.500   пауза 1 мс");
    formatter.StartCommand();
    // Without StartCommand this would read 13.000, counted from the first event at 7,000 us.
    EXPECT_EQ(formatter.Format(At(20'000, {.kind = Kind::Pause, .milliseconds = 1})),
              "     0.000   пауза 1 мс");
}

TEST(ExchangeLogFormatter, HeadingNamesTheLocalTimeAndTheCommand) {
    // The five numbers go in as seconds, minutes, hours, day, month and come out as 09:05:07
    // 03.12.
    EXPECT_EQ(CommandHeading("Чтение архива, устройство 5", {7, 5, 9, 3, 12}),
              "--- 09:05:07 03.12 Чтение архива, устройство 5 ---");
}

}  // namespace
}  // namespace exchange_test
