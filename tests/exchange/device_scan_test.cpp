// The device scan in virtual time against a scripted port: how each kind
// of answer is told, what one number costs, and that the exchange's
// settings come back whatever happens.

#include "exchange/device_scan.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "exchange_fixture.h"

namespace exchange_test {
namespace {

// Device 3's replies to function 67.
Bytes BlockReply(std::uint8_t address) {
    Bytes reply{address, 0x43, 0x80};
    for (int i = 0; i < 128; ++i) reply.push_back(static_cast<std::uint8_t>(i));
    return WithCrc(reply);
}
const Bytes kGood = BlockReply(3);

struct ProbeCase {
    const char* name;
    Bytes reply;
    std::optional<ScanFinding> finding;
    int reads;  // of the port
};

void PrintTo(const ProbeCase& c, std::ostream* os) { *os << c.name; }

const ProbeCase kProbeCases[] = {
    {"Silence", {}, std::nullopt, 1},
    {"CorrectReply", kGood, ScanFinding{3, ScanAnswer::Reply, 0}, 2},
    {"BadCrc", Flipped(kGood, 132), ScanFinding{3, ScanAnswer::BadCrc, 131}, 2},
    // A healthy device sends the checksum of its exception reply too; it is
    // taken off the line so that the next number starts on a quiet line.
    {"BusyWholeFrame", WithCrc({0x03, 0xC3, 0x06}), ScanFinding{3, ScanAnswer::Exception, 6}, 2},
    {"BusyHeadOnly", {0x03, 0xC3, 0x06}, ScanFinding{3, ScanAnswer::Exception, 6}, 2},
    {"ExceptionCodeZeroIsAReply", WithCrc({0x03, 0xC3, 0x00}), ScanFinding{3, ScanAnswer::Reply, 0},
     2},
    {"ShortHead", {0x03, 0x43}, ScanFinding{3, ScanAnswer::Incomplete, 129}, 1},
    {"ShortRest", Bytes(kGood.begin(), kGood.begin() + 60),
     ScanFinding{3, ScanAnswer::Incomplete, 129}, 2},
    {"ForeignFunction", WithCrc({0x03, 0x11, 0x02, 0xAA, 0xBB}),
     ScanFinding{3, ScanAnswer::Foreign, 128}, 1},
    // A late reply of another number is not this device's answer.
    {"AnotherAddress", BlockReply(2), std::nullopt, 1},
};

class ProbeTest : public ExchangeFixture, public ::testing::WithParamInterface<ProbeCase> {};

TEST_P(ProbeTest, TellsWhatAnswered) {
    port.connected = true;
    port.replies = {GetParam().reply};
    std::optional<ScanFinding> finding;
    {
        DeviceScan scan(exchange);
        finding = scan.Probe(3);
    }
    EXPECT_EQ(finding, GetParam().finding);
    ASSERT_EQ(port.frames.size(), 1u);
    EXPECT_EQ(port.frames[0], WithCrc({0x03, 0x43, 0x00, 0x01}));
    int reads = 0;
    for (const std::string& event : port.events) reads += event.rfind("Read", 0) == 0 ? 1 : 0;
    EXPECT_EQ(reads, GetParam().reads);
    EXPECT_TRUE(messages.Shown().empty());
}

INSTANTIATE_TEST_SUITE_P(Answers, ProbeTest, ::testing::ValuesIn(kProbeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ExchangeFixture, ScanTimeoutsFitTheLine) {
    const TComTimeouts current;  // the component's own
    const struct {
        int baud;
        TParityBits parity;
        TStopBits stopBits;
        int multiplier;
        int constant;
    } lines[] = {
        // 11 bits of 1146 us: 2 x 1146 us a byte, 150 ms + 20 x 1146 us.
        {9600, prNone, sbTwoStopBits, 3, 173},
        {9600, prEven, sbOneStopBit, 3, 173},
        {115200, prNone, sbTwoStopBits, 1, 152},
        {110, prNone, sbOneStopBit, 182, 1969},
    };
    for (const auto& line : lines) {
        SCOPED_TRACE(line.baud);
        const TComTimeouts t = ScanTimeouts(current, line.baud, line.parity, line.stopBits);
        EXPECT_EQ(t.ReadTotalMultiplier, line.multiplier);
        EXPECT_EQ(t.ReadTotalConstant, line.constant);
        EXPECT_EQ(t.ReadInterval, current.ReadInterval);
    }
    EXPECT_EQ(ScanTimeouts(current, 9600, prNone, sbTwoStopBits, 1000).ReadTotalConstant, 1023);
}

// What the scan of 31 numbers costs at 9600 with the default pause, with
// one device present: each silent number its pause and its first-byte
// time-out, never the read's budgets or the 300 ms after a failure.
TEST_F(ExchangeFixture, ASilentNumberCostsThePauseAndTheFirstByteTimeOutOnly) {
    port.connected = true;
    port.BaudRate = br9600;
    port.StopBits = sbTwoStopBits;
    std::vector<int> found;
    const std::int64_t start = clock.ElapsedUs();
    {
        DeviceScan scan(exchange);
        for (int device = 1; device <= 31; ++device) {
            port.replies = {device == 7 ? BlockReply(7) : Bytes{}};
            if (const auto finding = scan.Probe(device)) found.push_back(finding->device);
        }
    }
    EXPECT_EQ(found, std::vector<int>{7});
    // 30 x (25 ms + 3 x 3 ms + 173 ms) + 25 ms for the one that answers.
    EXPECT_EQ(clock.ElapsedUs() - start, (30 * (25 + 182) + 25) * 1000LL);
}

TEST_F(ExchangeFixture, ScanPutsBackTheSettingsEvenWhenThePortFails) {
    port.connected = true;
    port.BaudRate = br9600;
    port.StopBits = sbTwoStopBits;
    port.Timeouts.ReadTotalConstant = 777;
    exchange.Repeats1 = 3;
    exchange.Repeats2 = 4;
    exchange.TxDelay = 9;
    exchange.FrameLength = 11;
    exchange.DataLength = 7;
    exchange.ReplyLength = 133;
    const auto settingsAsBefore = [&] {
        EXPECT_EQ(port.Timeouts.ReadTotalConstant, 777);
        EXPECT_EQ(port.Timeouts.ReadTotalMultiplier, 100);
        EXPECT_EQ(port.Timeouts.ReadInterval, 100);
        EXPECT_EQ(exchange.Repeats1, 3);
        EXPECT_EQ(exchange.Repeats2, 4);
        EXPECT_EQ(exchange.TxDelay, 9);
        EXPECT_EQ(exchange.FrameLength, 11);
        EXPECT_EQ(exchange.DataLength, 7);
        EXPECT_EQ(exchange.ReplyLength, 133);
    };
    {
        DeviceScan scan(exchange);
        EXPECT_EQ(port.Timeouts.ReadTotalConstant, 173);
        port.replies = {kGood};
        EXPECT_TRUE(scan.Probe(3).has_value());
    }
    settingsAsBefore();

    port.throwOnWrite = true;
    EXPECT_THROW(
        {
            DeviceScan scan(exchange);
            scan.Probe(3);
        },
        EComPort);
    settingsAsBefore();
    EXPECT_TRUE(messages.Shown().empty());
}

TEST_F(ExchangeFixture, ScanClearsTheLineAfterThePauseJustBeforeWriting) {
    port.connected = true;
    port.replies = {kGood};
    DeviceScan scan(exchange);
    scan.Probe(3);
    EXPECT_EQ(port.events,
              (std::vector<std::string>{"ClearBuffer", "Write", "Read 3", "Read 130"}));
}

// The request after a scan waits for a quiet line first when the last
// number asked may still answer late, as it would after a failed attempt
// of its own, and goes out at once when that number answered in full.
TEST_F(ExchangeFixture, RequestAfterTheScanWaitsForAQuietLineOnlyWhenAReplyMayBeOwed) {
    const struct {
        const char* name;
        Bytes lastReply;
        bool waits;
    } cases[] = {
        {"Silence", {}, true},
        {"ShortReply", Bytes(kGood.begin(), kGood.begin() + 60), true},
        {"BadCrc", Flipped(kGood, 132), true},
        {"CorrectReply", kGood, false},
        {"Exception", WithCrc({0x03, 0xC3, 0x06}), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TComPortClass fresh(port, messages, clock);
        port.connected = true;
        {
            DeviceScan scan(fresh);
            port.replies = {{}};
            scan.Probe(2);
            port.replies = {c.lastReply};
            scan.Probe(3);
        }
        port.events.clear();
        port.replies = {kGood};
        Bytes reply(133, 0);
        const std::uint8_t data[2] = {0, 1};
        EXPECT_EQ(fresh.Request(2, 0x43, 2, data, reply), 0);
        const std::vector<std::string> waited{"ClearBuffer", "Read 260", "Write", "Read 3",
                                              "Read 130"};
        const std::vector<std::string> direct{"ClearBuffer", "Write", "Read 3", "Read 130"};
        EXPECT_EQ(port.events, c.waits ? waited : direct);
    }
}

TEST_F(ExchangeFixture, ScanOfAClosedPortSendsNothing) {
    port.connected = false;
    DeviceScan scan(exchange);
    EXPECT_EQ(scan.Probe(3), std::nullopt);
    EXPECT_TRUE(port.frames.empty());
}

TEST(DescribeFinding, SaysWhatTheAnswerMeans) {
    EXPECT_EQ(DescribeFinding({2, ScanAnswer::Reply, 0}), "ответ получен");
    EXPECT_EQ(DescribeFinding({5, ScanAnswer::Exception, 6}),
              "ответ с исключением 6: Идет запись базы данных. Ждите.");
    EXPECT_EQ(DescribeFinding({5, ScanAnswer::Exception, 2}),
              "ответ с исключением 2: ошибка обмена 02");
    EXPECT_EQ(DescribeFinding({5, ScanAnswer::Exception, 133}),
              "ответ с исключением 133: вероятно, порт не настроен");
    EXPECT_EQ(DescribeFinding({9, ScanAnswer::BadCrc, 131}),
              "ошибка контрольной суммы: устройство есть, на линии помехи");
}

}  // namespace
}  // namespace exchange_test
