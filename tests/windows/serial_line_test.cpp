// The serial port component and the port list on Windows, under Wine,
// against device simulators on COM ports (tests/windows/with-simulator), at
// 115200 baud, each device with archive 42: on COM5 device 1, and device 3
// whose reply trickles at 10 ms a byte; on COM6 device 4 at 150 ms a byte;
// on COM7 device 2 at 200 ms a byte, whose simulator a test kills. COM5's
// is stopped for a while by one case. COM8 is named in the registry with
// nothing behind it; COM9 is not named at all.
// The cases share the simulators: each one starts on a line drained until
// it has been quiet for longer than the longest gap between reply bytes
// there. Durations have lower bounds only, since a busy machine may stretch
// any of them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "serial/comport.h"
#include "serial/port_list.h"
#include "serial/watched_line.h"
#include "sim/archive.h"
#include "support/line_drain.h"
#include "support/sim_replies.h"
#include "windows/sim_ports.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using ::testing::HasSubstr;

Bytes BlockRequest(int device, int block) {
    Bytes frame = {static_cast<std::uint8_t>(device), sim::kFunctionBlock, 0,
                   static_cast<std::uint8_t>(block)};
    sim::AppendCrc(frame);
    return frame;
}

// A block reply of `device` with the blocks of archive 42.
Bytes ExpectedReply(int device, int block) {
    Bytes reply = sim_test::BlockReply(sim::GenerateArchive(42), block);
    reply[0] = static_cast<std::uint8_t>(device);
    reply.resize(reply.size() - 2);
    sim::AppendCrc(reply);
    return reply;
}

// The COM port of the n-th simulator.
std::string SimulatorPort(std::size_t n) {
    const auto ports = wine_test::SimulatorPorts();
    return n < ports.size() ? ports[n] : "";
}

// The longest gap between two reply bytes on the n-th simulator's line, as
// tests/windows/CMakeLists.txt starts it.
constexpr std::array<std::chrono::milliseconds, 3> kLongestGap = {
    std::chrono::milliseconds(10), std::chrono::milliseconds(150), std::chrono::milliseconds(200)};

// How long the n-th line must have been quiet to count as empty: several of
// its longest gaps, however a busy machine stretches one of them.
std::chrono::milliseconds QuietTime(std::size_t n) {
    return 5 * kLongestGap.at(n) + std::chrono::milliseconds(500);
}

class SerialLineOnWindows : public ::testing::Test {
  protected:
    void SetUp() override {
        // Where the interval is not the point, no pause a busy machine puts
        // between two bytes of a reply may end a read.
        port_.Timeouts.ReadInterval = 1000;
        Open(0);
    }

    // Opens the n-th simulator's line, emptied of what an earlier case left.
    void Open(std::size_t n) {
        const std::string name = SimulatorPort(n);
        ASSERT_FALSE(name.empty()) << "run through tests/windows/with-simulator";
        port_.Close();
        port_.Port = name;
        port_.BaudRate = br115200;
        port_.StopBits = sbTwoStopBits;
        port_.Open();
        ASSERT_TRUE(port_.Connected());
        port_.ClearBuffer(true, true);
        ASSERT_TRUE(line_test::DrainLine(port_, QuietTime(n)));
    }

    void Send(const Bytes& frame) {
        ASSERT_EQ(port_.Write(frame.data(), static_cast<int>(frame.size())),
                  static_cast<int>(frame.size()));
    }

    Bytes Receive(int n) {
        Bytes bytes(static_cast<std::size_t>(n));
        bytes.resize(static_cast<std::size_t>(port_.Read(bytes.data(), n)));
        return bytes;
    }

    const sim::Archive archive_ = sim::GenerateArchive(42);
    TComPort port_;
};

TEST_F(SerialLineOnWindows, ReadsABlockReplyWhole) {
    Send(BlockRequest(1, 1));
    EXPECT_EQ(Receive(133), sim_test::BlockReply(archive_, 1));
}

TEST_F(SerialLineOnWindows, ReadsAReplyInTwoPartsAsTheExchangeDoes) {
    Send(BlockRequest(1, 64));
    const Bytes head = Receive(3);
    const Bytes rest = Receive(130);
    Bytes whole = head;
    whole.insert(whole.end(), rest.begin(), rest.end());
    EXPECT_EQ(whole, sim_test::BlockReply(archive_, 64));
}

TEST_F(SerialLineOnWindows, ClearBufferDropsAnUnreadReply) {
    const long long before = wine_test::SimulatorBytesWritten(port_.Port);
    Send(BlockRequest(1, 5));
    ASSERT_EQ(Receive(3).size(), 3u);
    // The rest of the reply is in the driver's queue once the simulator has
    // written the whole of it.
    ASSERT_TRUE(wine_test::AwaitSimulatorWrites(port_.Port, before, 133));
    port_.ClearBuffer(true, true);
    const TComTimeouts saved = port_.Timeouts;
    port_.Timeouts.ReadTotalMultiplier = 0;
    port_.Timeouts.ReadTotalConstant = 300;
    EXPECT_EQ(Receive(130).size(), 0u);
    // The line serves the next request as before.
    port_.Timeouts = saved;
    Send(BlockRequest(1, 6));
    EXPECT_EQ(Receive(133), sim_test::BlockReply(archive_, 6));
}

// A silent line: nothing after 100 ms x n + 1000 ms, and not before.
class SilentLine : public SerialLineOnWindows, public ::testing::WithParamInterface<int> {};

TEST_P(SilentLine, ReadsNothingAfterTheWholeTotalTimeout) {
    const int n = GetParam();
    const long long start = wine_test::NowMs();
    EXPECT_EQ(Receive(n).size(), 0u);
    // A lower bound only: a busy machine may take longer, never shorter.
    EXPECT_GE(wine_test::NowMs() - start, 100LL * n + 1000 - 20) << n << " bytes";
}

INSTANTIATE_TEST_SUITE_P(Lengths, SilentLine, ::testing::Values(1, 3, 20),
                         [](const auto& info) { return std::to_string(info.param) + "Bytes"; });

TEST_F(SerialLineOnWindows, ATrickledReplyWithinTheIntervalArrivesWhole) {
    // 10 ms between bytes, a hundredth of the interval of 1000 ms, so that
    // no gap a busy machine stretches comes near it; the 133 bytes take
    // 1.3 s, longer than the interval itself, within 100 ms x 133 + 1000 ms.
    ASSERT_EQ(port_.Timeouts.ReadInterval, 1000);
    Send(BlockRequest(3, 2));
    EXPECT_EQ(Receive(133), ExpectedReply(3, 2));
}

TEST_F(SerialLineOnWindows, GapsLongerThanTheIntervalEndTheReadEarly) {
    // A busy machine only makes the 150 ms gaps longer than the 100 ms
    // interval.
    port_.Timeouts.ReadInterval = 100;
    Open(1);
    Send(BlockRequest(4, 2));
    const Bytes got = Receive(133);
    EXPECT_GE(got.size(), 1u);
    EXPECT_LT(got.size(), 133u);
}

// A write of n bytes may take WriteTotalMultiplier ms for each byte on top
// of WriteTotalConstant, which the driver is given: a long write to a line
// that takes its bytes late still goes out whole. The simulator on COM5
// takes nothing for two seconds, far longer than the allowance of one byte
// and the constant; then it takes everything (and drops it, as no frame).
// The whole allowance, a minute, is the hang guard.
TEST_F(SerialLineOnWindows, ALongWriteHasTimeForEachOfItsBytes) {
    // Several times what a pseudo-terminal holds untaken (some 18 KiB).
    constexpr int kLongWrite = 64 * 1024;
    port_.Timeouts.WriteTotalMultiplier = 1;
    port_.Timeouts.WriteTotalConstant = 100;
    ASSERT_TRUE(wine_test::PauseSimulator(port_.Port));
    bool resumed = false;
    std::thread resumer([&] {
        ::Sleep(2000);
        resumed = wine_test::ResumeSimulator(port_.Port);
    });

    const Bytes data(kLongWrite, 0);
    int written = -1;
    try {
        written = port_.Write(data.data(), kLongWrite);
    } catch (const EComPort& e) {
        ADD_FAILURE() << e.what();
    }
    resumer.join();

    EXPECT_TRUE(resumed);
    EXPECT_EQ(written, kLongWrite);
}

TEST_F(SerialLineOnWindows, OperationsOnAClosedPortRaise) {
    port_.Close();
    EXPECT_FALSE(port_.Connected());
    Bytes buffer(3);
    EXPECT_THROW(port_.Read(buffer.data(), 3), EComPort);
    EXPECT_THROW(port_.Write(buffer.data(), 3), EComPort);
    EXPECT_THROW(port_.ClearBuffer(true, true), EComPort);
    port_.Open();
    Send(BlockRequest(1, 3));
    EXPECT_EQ(Receive(133), sim_test::BlockReply(archive_, 3));
}

TEST_F(SerialLineOnWindows, ASecondOpenOfThePortIsRefusedAsBusy) {
    TComPort second;
    second.Port = port_.Port;
    try {
        second.Open();
    } catch (const EComPort& e) {
        EXPECT_EQ(e.ErrorCode(), ERROR_ACCESS_DENIED);
        EXPECT_EQ(e.Message(),
                  "Открытие порта " + port_.Port + ": порт занят другой программой (ошибка 5)");
        return;
    }
    GTEST_SKIP() << "Wine lets a COM port be opened twice; Windows refuses the second open";
}

// What Wine does with a pseudo-terminal whose far end hung up (a simulator
// gone, as a pulled adapter is gone): the reads end as on a silent line,
// and the next write fails at once with ERROR_NOT_READY (21), which marks
// the watched line lost. Windows fails the read of a pulled adapter
// already, with one of the errors whose texts are tested below.
TEST_F(SerialLineOnWindows, ALineThatHangsUpEndsTheReadAndFailsTheNextWrite) {
    // Device 2 trickles its reply, which takes 27 s; its simulator is
    // killed meanwhile, and is gone before the reads start.
    port_.Close();
    WatchedLine line(std::make_unique<TComPort>());
    line.Port = SimulatorPort(2);
    line.BaudRate = br115200;
    line.StopBits = sbTwoStopBits;
    line.Timeouts.ReadTotalMultiplier = 0;
    line.Timeouts.ReadTotalConstant = 500;
    line.Open();
    ASSERT_TRUE(line.Connected());
    const Bytes request = BlockRequest(2, 1);
    ASSERT_EQ(line.Write(request.data(), static_cast<int>(request.size())),
              static_cast<int>(request.size()));
    ASSERT_TRUE(wine_test::StopSimulator(line.Port));
    Bytes buffer(133);
    int got = 0;
    // Each read ends, by the time-outs or with a failure: a hung-up line
    // never blocks the caller.
    bool readFailed = false;
    for (int attempt = 0; attempt < 3 && !readFailed; ++attempt) {
        try {
            got += line.Read(buffer.data(), 133);
        } catch (const EComPort& e) {
            EXPECT_THAT(e.Message(), HasSubstr("Чтение из порта " + line.Port + ": "));
            readFailed = true;
        }
    }
    if (readFailed) {
        EXPECT_EQ(line.LostPort(), line.Port);
        return;
    }
    EXPECT_LT(got, 133);
    // Wine: the reads were silent; the write is where the line is lost.
    EXPECT_TRUE(line.LostPort().empty());
    const auto before = std::chrono::steady_clock::now();
    try {
        line.Write(request.data(), static_cast<int>(request.size()));
        ADD_FAILURE() << "a write to a hung-up line succeeded";
    } catch (const EComPort& e) {
        EXPECT_EQ(e.ErrorCode(), ERROR_NOT_READY);
        EXPECT_EQ(e.Message(), "Запись в порт " + line.Port + ": устройство отключено (ошибка 21)");
    }
    // At once, not after the write time-out (a hang guard, not a timing).
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(20));
    EXPECT_EQ(line.LostPort(), line.Port);
}

TEST(ComPortOnWindows, AMissingPortIsNotFound) {
    TComPort port;
    port.Port = "COM9";
    try {
        port.Open();
        FAIL() << "COM9 opened";
    } catch (const EComPort& e) {
        EXPECT_EQ(e.ErrorCode(), ERROR_FILE_NOT_FOUND);
        EXPECT_EQ(e.Message(), "Открытие порта COM9: порт не найден (ошибка 2)");
    }
    EXPECT_FALSE(port.Connected());
}

struct ErrorText {
    const char* name;
    DWORD code;
    const char* text;
};

void PrintTo(const ErrorText& c, std::ostream* os) { *os << c.name; }

class WindowsErrorText : public ::testing::TestWithParam<ErrorText> {};

TEST_P(WindowsErrorText, NamesTheErrorInRussianWithItsNumber) {
    EXPECT_EQ(ComPortErrorText(static_cast<int>(GetParam().code)), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Errors, WindowsErrorText,
    ::testing::Values(
        ErrorText{"FileNotFound", ERROR_FILE_NOT_FOUND, "порт не найден (ошибка 2)"},
        ErrorText{"AccessDenied", ERROR_ACCESS_DENIED, "порт занят другой программой (ошибка 5)"},
        ErrorText{"GenFailure", ERROR_GEN_FAILURE, "устройство отключено (ошибка 31)"},
        ErrorText{"DeviceRemoved", ERROR_DEVICE_REMOVED, "устройство отключено (ошибка 1617)"},
        ErrorText{"BadCommand", ERROR_BAD_COMMAND, "устройство отключено (ошибка 22)"},
        ErrorText{"OperationAborted", ERROR_OPERATION_ABORTED,
                  "операция прервана: устройство отключено (ошибка 995)"},
        ErrorText{"InvalidParameter", ERROR_INVALID_PARAMETER,
                  "порт не поддерживает эти настройки (ошибка 87)"},
        ErrorText{"SemTimeout", ERROR_SEM_TIMEOUT, "истекло время ожидания порта (ошибка 121)"},
        ErrorText{"Unknown", 12345, "системная ошибка 12345"}),
    [](const auto& info) { return std::string(info.param.name); });

bool Lists(const std::vector<PortInfo>& ports, const std::string& name) {
    return std::any_of(ports.begin(), ports.end(),
                       [&](const PortInfo& port) { return port.path == name; });
}

TEST(PortListOnWindows, OffersTheMappedRs232PortAndNoPortWithoutADevice) {
    const std::string served = SimulatorPort(0);
    SystemPortList list;
    const std::vector<PortInfo> offered = list.AvailablePorts();
    EXPECT_TRUE(Lists(offered, served));
    EXPECT_FALSE(Lists(offered, "COM8"));
    EXPECT_FALSE(Lists(offered, "COM9"));

    const std::vector<PortInfo> all = list.AllPorts();
    const auto mapped = std::find_if(all.begin(), all.end(),
                                     [&](const PortInfo& port) { return port.path == served; });
    ASSERT_NE(mapped, all.end());
    EXPECT_EQ(mapped->state, PortState::Free);
    const auto missing = std::find_if(all.begin(), all.end(),
                                      [](const PortInfo& port) { return port.path == "COM8"; });
    ASSERT_NE(missing, all.end());
    EXPECT_EQ(missing->state, PortState::Unavailable);
    EXPECT_THAT(PortLine(*missing), HasSubstr("COM8  Не открывается: "));
}

TEST(PortListOnWindows, ThePortWeHoldIsOfferedOnceClosed) {
    const std::string served = SimulatorPort(0);
    TComPort port;
    port.Port = served;
    port.Open();
    port.Close();
    SystemPortList list;
    EXPECT_TRUE(Lists(list.AvailablePorts(), served));
}

}  // namespace
