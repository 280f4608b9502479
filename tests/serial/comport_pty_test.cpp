// The serial port component on its real code path (QSerialPort on a
// pseudo-terminal) against the simulator, each case with a simulator of its
// own. Outcomes only: on a loaded machine any duration may stretch, so
// durations have lower bounds only, and every gap a reply must bridge is a
// small fraction of the time-out that would end it.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "serial/comport.h"
#include "sim/simulator.h"
#include "support/pty_line.h"
#include "support/sim_replies.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using SteadyClock = std::chrono::steady_clock;
using namespace std::chrono_literals;

Bytes BlockRequest(std::uint8_t address, int block) {
    Bytes frame = {address, 0x43, 0x00, static_cast<std::uint8_t>(block)};
    sim::AppendCrc(frame);
    return frame;
}

// Counts the wake-ups of the event loop by a watched descriptor while it
// runs for a while with nothing else to do.
int EventLoopWakeUps(std::chrono::milliseconds idle) {
    struct Counter : QObject {
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::SockAct || event->type() == QEvent::SockClose) ++count;
            return false;
        }
        int count = 0;
    } counter;
    QCoreApplication::instance()->installEventFilter(&counter);
    QEventLoop loop;
    QTimer::singleShot(idle, &loop, &QEventLoop::quit);
    loop.exec();
    QCoreApplication::instance()->removeEventFilter(&counter);
    return counter.count;
}

class ComPortOverPty : public ::testing::Test {
  protected:
    void SetUp() override {
        device_ = &simulator_.GetBus().AddDevice(1, archive_);
        simulator_.StartPty();
        port_.Port = simulator_.PortPath();
        port_.BaudRate = br115200;
        port_.StopBits = sbTwoStopBits;
        // Where the interval is not the point, no pause a busy machine puts
        // between two bytes of a reply may end a read.
        port_.Timeouts.ReadInterval = 1000;
    }

    Bytes ExpectedReply(int block) const { return sim_test::BlockReply(archive_, block); }

    // Waits (as a hang guard only) until the device has been asked for
    // `count` blocks.
    bool AwaitRequests(std::size_t count) const {
        const auto guard = SteadyClock::now() + 60s;
        while (device_->RequestedBlocks().size() < count && SteadyClock::now() < guard) {
            std::this_thread::sleep_for(1ms);
        }
        return device_->RequestedBlocks().size() >= count;
    }

    void WriteRequest(int block) {
        const Bytes request = BlockRequest(1, block);
        EXPECT_EQ(port_.Write(request.data(), static_cast<int>(request.size())), 6);
    }

    const sim::Archive archive_ = sim::GenerateArchive(21);
    sim::Simulator simulator_{sim::LineSettings{115200, 'N', 2}};
    sim::Device* device_ = nullptr;
    TComPort port_;
};

TEST_F(ComPortOverPty, ConnectedFollowsOpenAndClose) {
    EXPECT_FALSE(port_.Connected());
    port_.Open();
    EXPECT_TRUE(port_.Connected());
    port_.Open();  // open already: nothing happens
    EXPECT_TRUE(port_.Connected());
    port_.Close();
    EXPECT_FALSE(port_.Connected());
    port_.Close();  // closed already: nothing happens
    EXPECT_FALSE(port_.Connected());
}

TEST_F(ComPortOverPty, ReadReturnsAsSoonAsAllBytesAreIn) {
    // With ten minutes of total time-out and an interval as long, a read
    // that waited for either would outlast the test's time limit (120 s).
    port_.Timeouts.ReadInterval = 600'000;
    port_.Timeouts.ReadTotalConstant = 600'000;
    port_.Open();
    WriteRequest(5);
    Bytes reply(133);
    EXPECT_EQ(port_.Read(reply.data(), 133), 133);
    EXPECT_EQ(reply, ExpectedReply(5));
    EXPECT_EQ(device_->RequestedBlocks(), std::vector<int>{5});
}

TEST_F(ComPortOverPty, ReadInTwoPartsAsTheExchangeDoes) {
    port_.Open();
    WriteRequest(64);
    Bytes reply(133);
    ASSERT_EQ(port_.Read(reply.data(), 3), 3);
    ASSERT_EQ(port_.Read(reply.data() + 3, 130), 130);
    EXPECT_EQ(reply, ExpectedReply(64));
}

TEST_F(ComPortOverPty, ReadEndsAtTheIntervalAfterALastByte) {
    // Three bytes at once, then a pause far longer than the interval: the
    // read returns what came. The interval is a second, so that a busy
    // machine cannot split the three bytes by as much.
    device_->SetFault(sim::Fault::Trickle(30s, 3));
    port_.Timeouts.ReadInterval = 1000;
    port_.Timeouts.ReadTotalConstant = 60'000;
    port_.Open();
    WriteRequest(2);
    Bytes reply(133);
    EXPECT_EQ(port_.Read(reply.data(), 133), 3);
    EXPECT_THAT(Bytes(reply.begin(), reply.begin() + 3), ::testing::ElementsAre(0x01, 0x43, 0x80));
}

TEST_F(ComPortOverPty, ReadOfASilentDeviceEndsWithNothing) {
    device_->SetFault(sim::Fault::Silence());
    port_.Timeouts.ReadTotalMultiplier = 0;
    port_.Timeouts.ReadTotalConstant = 100;
    port_.Open();
    WriteRequest(1);
    Bytes reply(3);
    EXPECT_EQ(port_.Read(reply.data(), 3), 0);
    EXPECT_EQ(device_->ValidRequests(), 1);
}

// The read's total time-out as the exchange sets it: 100 ms a byte plus
// 1000 ms in all.
TEST_F(ComPortOverPty, ATrickledReplyWithinTheTotalTimeOutArrivesWhole) {
    // 133 bytes 10 ms apart: 1.3 s, more than the constant part of the
    // total time-out and inside 100 ms x 133 + 1000 ms. The interval is a
    // second, a hundred gaps, so that no gap a busy machine stretches ends
    // the read early.
    device_->SetFault(sim::Fault::Trickle(10ms));
    ASSERT_EQ(port_.Timeouts.ReadInterval, 1000);
    port_.Open();
    WriteRequest(7);
    Bytes reply(133);
    EXPECT_EQ(port_.Read(reply.data(), 133), 133);
    EXPECT_EQ(reply, ExpectedReply(7));
}

TEST_F(ComPortOverPty, GapsOverTheIntervalEndTheReadEarly) {
    // A busy machine only makes the 400 ms gaps longer than the 100 ms
    // interval.
    device_->SetFault(sim::Fault::Trickle(400ms));
    port_.Timeouts.ReadInterval = 100;
    port_.Open();
    WriteRequest(7);
    Bytes reply(133);
    const int got = port_.Read(reply.data(), 133);
    // The first byte, and on a slow machine perhaps one more, but never
    // the whole reply within the total time-out.
    EXPECT_GE(got, 1);
    EXPECT_LT(got, 133);
    const Bytes expected = ExpectedReply(7);
    EXPECT_TRUE(std::equal(reply.begin(), reply.begin() + std::max(got, 0), expected.begin()));
}

struct SilentRead {
    const char* name;
    int bytes;
};

void PrintTo(const SilentRead& c, std::ostream* os) { *os << c.name; }

class SilentReadTest : public ComPortOverPty, public ::testing::WithParamInterface<SilentRead> {};

// A silent line is given up only after 100 ms for each byte asked and
// 1000 ms more. A lower bound only: a loaded machine may wait longer.
TEST_P(SilentReadTest, WaitsTheWholeTotalTimeOut) {
    const int n = GetParam().bytes;
    device_->SetFault(sim::Fault::Silence());
    port_.Open();
    WriteRequest(1);
    Bytes reply(static_cast<std::size_t>(n));
    const auto start = SteadyClock::now();
    EXPECT_EQ(port_.Read(reply.data(), n), 0);
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - start);
    EXPECT_GE(elapsed.count(), 100 * n + 1000 - 3) << n << " bytes";
}

INSTANTIATE_TEST_SUITE_P(Lengths, SilentReadTest,
                         ::testing::Values(SilentRead{"OneByte", 1}, SilentRead{"Head", 3},
                                           SilentRead{"TwentyBytes", 20},
                                           SilentRead{"RestOfABlock", 130},
                                           SilentRead{"WholeBlock", 133}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ComPortOverPty, ClearBufferDropsAnUnreadReply) {
    port_.Open();
    WriteRequest(1);
    // Once the simulator has written all of reply 1 it waits in the
    // port's input; clearing must drop it, so that reply 2 reads clean.
    const auto guard = SteadyClock::now() + 60s;
    while (simulator_.RepliesSent() < 1 && SteadyClock::now() < guard) {
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_EQ(simulator_.RepliesSent(), 1);
    port_.ClearBuffer(true, true);
    WriteRequest(2);
    Bytes reply(133);
    ASSERT_EQ(port_.Read(reply.data(), 133), 133);
    EXPECT_EQ(reply, ExpectedReply(2));
}

TEST_F(ComPortOverPty, OpenIsExclusive) {
    port_.Open();
    TComPort second;
    second.Port = simulator_.PortPath();
    EXPECT_THROW(second.Open(), EComPort);
    EXPECT_FALSE(second.Connected());
    port_.Close();
    second.Open();
    EXPECT_TRUE(second.Connected());
    // And the simulator still serves the new owner.
    const Bytes request = BlockRequest(1, 3);
    second.Write(request.data(), 6);
    Bytes reply(133);
    EXPECT_EQ(second.Read(reply.data(), 133), 133);
    EXPECT_EQ(reply, ExpectedReply(3));
}

TEST_F(ComPortOverPty, ReopenAfterCloseKeepsServing) {
    for (int round = 1; round <= 3; ++round) {
        port_.Open();
        WriteRequest(round);
        Bytes reply(133);
        ASSERT_EQ(port_.Read(reply.data(), 133), 133) << round;
        EXPECT_EQ(reply, ExpectedReply(round));
        port_.Close();
    }
}

TEST_F(ComPortOverPty, LineSettingsChangeWhileServing) {
    port_.Open();
    WriteRequest(1);
    Bytes reply(133);
    ASSERT_EQ(port_.Read(reply.data(), 133), 133);

    EXPECT_THROW(simulator_.SetLineSettings({9600, 'X', 1}), std::invalid_argument);
    simulator_.SetLineSettings({57600, 'E', 1});
    EXPECT_EQ(simulator_.Line(), (sim::LineSettings{57600, 'E', 1}));
    WriteRequest(2);
    ASSERT_EQ(port_.Read(reply.data(), 133), 133);
    EXPECT_EQ(reply, ExpectedReply(2));
}

TEST_F(ComPortOverPty, OperationsOnAClosedPortRaise) {
    Bytes buffer(8);
    EXPECT_THROW(port_.Read(buffer.data(), 3), EComPort);
    EXPECT_THROW(port_.Write(buffer.data(), 3), EComPort);
    EXPECT_THROW(port_.ClearBuffer(true, true), EComPort);
}

TEST(ComPort, OpeningAMissingPortNamesTheStep) {
    TComPort port;
    port.Port = "/dev/pts/does-not-exist";
    try {
        port.Open();
        FAIL() << "Open succeeded";
    } catch (const EComPort& e) {
        EXPECT_THAT(e.Step(), ::testing::HasSubstr("Открытие порта"));
        EXPECT_THAT(e.Step(), ::testing::HasSubstr("/dev/pts/does-not-exist"));
        EXPECT_FALSE(e.SystemError().empty());
    }
    EXPECT_FALSE(port.Connected());
}

// The line goes away while a read waits for a reply that is still to
// come: the read ends with the reason, it neither waits out its time-out
// nor returns "no data".
TEST_F(ComPortOverPty, ALineThatHangsUpDuringAReadRaisesAtOnce) {
    // Were the hang-up taken for silence, the read would end after a
    // minute, with "no data".
    device_->SetFault(sim::Fault::Delay(120s));
    port_.Timeouts.ReadTotalMultiplier = 0;
    port_.Timeouts.ReadTotalConstant = 60'000;
    port_.Open();
    WriteRequest(1);
    std::thread puller([this] {
        AwaitRequests(1);
        simulator_.Stop();
    });
    Bytes reply(133);
    try {
        port_.Read(reply.data(), 133);
        ADD_FAILURE() << "Read returned on a line that hung up";
    } catch (const EComPort& e) {
        EXPECT_EQ(e.ErrorCode(), EIO);
        EXPECT_STREQ(
            e.what(),
            ("Чтение из порта " + port_.Port + ": устройство отключено (ошибка 5)").c_str());
    }
    puller.join();
}

// After the line went, every transfer raises with the same reason until the
// port is closed; the port counts as open until then.
TEST_F(ComPortOverPty, EveryTransferOnAHungUpLineRaisesUntilClosed) {
    port_.Open();
    simulator_.Stop();
    Bytes buffer(133);
    const auto errorOf = [](auto&& operation) {
        try {
            operation();
        } catch (const EComPort& e) {
            return e.ErrorCode();
        }
        return 0;
    };
    EXPECT_EQ(errorOf([&] { port_.Read(buffer.data(), 133); }), EIO);
    EXPECT_EQ(errorOf([&] { port_.Write(buffer.data(), 6); }), EIO);
    EXPECT_EQ(errorOf([&] { port_.ClearBuffer(true, true); }), EIO);
    EXPECT_EQ(errorOf([&] { port_.Read(buffer.data(), 3); }), EIO);
    EXPECT_TRUE(port_.Connected());
    errorOf([&] { port_.Close(); });
    EXPECT_FALSE(port_.Connected());
}

// An open port whose line hangs up while nobody uses it must not keep the
// event loop busy (a window left open after a pulled cable).
TEST_F(ComPortOverPty, AnIdlePortWhoseLineHangsUpWakesNoEventLoop) {
    port_.Open();
    EXPECT_EQ(EventLoopWakeUps(100ms), 0);
    simulator_.Stop();
    EXPECT_EQ(EventLoopWakeUps(300ms), 0);
    Bytes buffer(3);
    EXPECT_THROW(port_.Read(buffer.data(), 3), EComPort);
}

// Another process that also holds the line (opened before us) may switch
// it to wait for a byte and take bytes first; a read then finds nothing
// (EAGAIN). That is a wait like any other, never a failed read.
TEST_F(ComPortOverPty, ASecondReaderOfTheLineMakesNoReadFail) {
    const int other = ::open(simulator_.PortPath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(other, 0) << std::strerror(errno);
    port_.Timeouts.ReadTotalMultiplier = 0;
    port_.Timeouts.ReadTotalConstant = 300;
    port_.Open();
    termios tio{};
    ASSERT_EQ(::tcgetattr(other, &tio), 0);
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    ASSERT_EQ(::tcsetattr(other, TCSANOW, &tio), 0);

    // First the other holder only sets the line up; the device is silent.
    device_->SetFault(sim::Fault::Silence());
    Bytes reply(133);
    WriteRequest(1);
    EXPECT_EQ(port_.Read(reply.data(), 3), 0);

    // Then it reads too, racing this port for every byte of each reply.
    device_->ClearFaults();
    std::atomic<bool> stop{false};
    std::atomic<long> stolen{0};
    std::thread thief([&] {
        while (!stop) {
            pollfd line{other, POLLIN, 0};
            if (::poll(&line, 1, 5) <= 0) continue;
            char bytes[256];
            const ssize_t n = ::read(other, bytes, sizeof bytes);
            if (n > 0) stolen += n;
        }
    });
    long received = 0;
    for (int block = 1; block <= 20; ++block) {
        WriteRequest(block);
        int got = 0;
        EXPECT_NO_THROW(got = port_.Read(reply.data(), 133)) << "block " << block;
        EXPECT_GE(got, 0);
        EXPECT_LE(got, 133);
        received += got;
        port_.ClearBuffer(true, true);
    }
    stop = true;
    thief.join();
    ::close(other);
    // Both readers were really served from the same line.
    EXPECT_GT(received + stolen, 0);
}

struct ErrorTextCase {
    const char* name;
    int code;
    const char* text;
};

void PrintTo(const ErrorTextCase& c, std::ostream* os) { *os << c.name; }

class ComPortErrorTextTest : public ::testing::TestWithParam<ErrorTextCase> {};

TEST_P(ComPortErrorTextTest, NamesTheErrorInRussianWithItsNumber) {
    EXPECT_EQ(ComPortErrorText(GetParam().code), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    SystemErrors, ComPortErrorTextTest,
    ::testing::Values(ErrorTextCase{"EIO", EIO, "устройство отключено (ошибка 5)"},
                      ErrorTextCase{"ENXIO", ENXIO, "устройство отсутствует (ошибка 6)"},
                      ErrorTextCase{"ENODEV", ENODEV, "нет такого устройства (ошибка 19)"},
                      ErrorTextCase{"ENOENT", ENOENT, "порт не найден (ошибка 2)"},
                      ErrorTextCase{"EACCES", EACCES, "нет прав доступа к порту (ошибка 13)"},
                      ErrorTextCase{"EBUSY", EBUSY, "порт занят другой программой (ошибка 16)"},
                      ErrorTextCase{"EAGAIN", EAGAIN, "порт временно недоступен (ошибка 11)"},
                      ErrorTextCase{"ENOTTY", ENOTTY,
                                    "устройство не является последовательным портом (ошибка 25)"},
                      ErrorTextCase{"EINVAL", EINVAL,
                                    "порт не поддерживает эти настройки (ошибка 22)"},
                      ErrorTextCase{"Unlisted", 4242, "системная ошибка 4242"}),
    [](const ::testing::TestParamInfo<ErrorTextCase>& info) { return info.param.name; });

TEST(ComPortErrorText, NoSystemErrorShowsInEnglish) {
    for (int code = 0; code < 200; ++code) {
        const std::string text = ComPortErrorText(code);
        EXPECT_EQ(
            std::count_if(text.begin(), text.end(),
                          [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }),
            0)
            << text;
        EXPECT_NE(text.find(std::to_string(code)), std::string::npos) << text;
    }
}

TEST(ComPortErrorText, TheMessageNamesTheStepThePortAndTheError) {
    const EComPort error("Чтение из порта /dev/ttyUSB0", EIO);
    EXPECT_STREQ(error.what(), "Чтение из порта /dev/ttyUSB0: устройство отключено (ошибка 5)");
    EXPECT_EQ(error.Step(), "Чтение из порта /dev/ttyUSB0");
    EXPECT_EQ(error.SystemError(), "устройство отключено (ошибка 5)");
    EXPECT_EQ(error.ErrorCode(), EIO);
}

// Why a port does not open, each told in the component's own words.
TEST(ComPortOpen, MissingPortIsNotFound) {
    TComPort port;
    port.Port = "/dev/orbi3-no-such-port";
    try {
        port.Open();
        FAIL() << "Open succeeded";
    } catch (const EComPort& e) {
        EXPECT_EQ(e.ErrorCode(), ENOENT);
        EXPECT_STREQ(e.what(), "Открытие порта /dev/orbi3-no-such-port: порт не найден (ошибка 2)");
    }
    EXPECT_FALSE(port.Connected());
}

TEST(ComPortOpen, APortHeldByAnotherIsBusy) {
    PtyLine line;
    ASSERT_FALSE(line.Path().empty());
    TComPort holder;
    holder.Port = line.Path();
    holder.Open();
    TComPort second;
    second.Port = line.Path();
    try {
        second.Open();
        FAIL() << "Open succeeded";
    } catch (const EComPort& e) {
        EXPECT_EQ(e.ErrorCode(), EBUSY);
        EXPECT_STREQ(e.what(), ("Открытие порта " + line.Path() +
                                ": порт занят другой программой (ошибка 16)")
                                   .c_str());
    }
    EXPECT_FALSE(second.Connected());
}

TEST(ComPortOpen, APortWithoutPermissionIsRefused) {
    if (::geteuid() == 0) GTEST_SKIP() << "root opens a port whatever its permissions";
    PtyLine line;
    ASSERT_FALSE(line.Path().empty());
    ASSERT_EQ(::chmod(line.Path().c_str(), 0), 0) << std::strerror(errno);
    TComPort port;
    port.Port = line.Path();
    try {
        port.Open();
        FAIL() << "Open succeeded";
    } catch (const EComPort& e) {
        EXPECT_EQ(e.ErrorCode(), EACCES);
        EXPECT_STREQ(
            e.what(),
            ("Открытие порта " + line.Path() + ": нет прав доступа к порту (ошибка 13)").c_str());
    }
    EXPECT_FALSE(port.Connected());
}

// ------------------------------------------------------------- the write time-out

// Takes what the port writes at the far end of `line` once `after` has
// passed, until `count` bytes have come, or the writer is `done` and the
// line is empty, or a minute has passed (a hang guard); returns how many
// came.
int TakeLater(const PtyLine& line, std::chrono::milliseconds after, int count,
              const std::atomic<bool>& done) {
    std::this_thread::sleep_for(after);
    const auto guard = SteadyClock::now() + 60s;
    std::vector<char> buffer(4096);
    int taken = 0;
    while (taken < count && SteadyClock::now() < guard) {
        pollfd ready{.fd = line.Master(), .events = POLLIN, .revents = 0};
        if (::poll(&ready, 1, 100) <= 0) {
            if (done) break;
            continue;
        }
        const ssize_t got = ::read(line.Master(), buffer.data(), buffer.size());
        if (got > 0) taken += static_cast<int>(got);
    }
    return taken;
}

// Several times what a pseudo-terminal holds untaken (some 18 KiB), so
// that a write of it must wait for the far end.
constexpr int kLongWrite = 64 * 1024;

// A write of n bytes may take WriteTotalMultiplier ms for each byte on top
// of WriteTotalConstant: a long write to a line that takes its bytes late
// still goes out whole. The far end takes nothing for two seconds, far
// longer than the allowance of one byte and the constant, then everything;
// the whole allowance (a minute) is the hang guard.
class ComPortWrite : public ::testing::Test {
  protected:
    // Opens the port on the line with these write time-outs.
    void Open(int multiplier, int constant) {
        ASSERT_FALSE(line.Path().empty());
        port.Port = line.Path();
        port.Timeouts.WriteTotalMultiplier = multiplier;
        port.Timeouts.WriteTotalConstant = constant;
        port.Open();
    }

    PtyLine line;
    TComPort port;
    const std::vector<char> data = std::vector<char>(kLongWrite, 'x');
};

TEST_F(ComPortWrite, ALongWriteHasTimeForEachOfItsBytes) {
    Open(1, 100);
    int taken = 0;
    std::atomic<bool> done = false;
    std::thread taker([&] { taken = TakeLater(line, 2s, kLongWrite, done); });

    const int written = port.Write(data.data(), kLongWrite);
    done = true;
    taker.join();

    EXPECT_EQ(written, kLongWrite);
    EXPECT_EQ(taken, kLongWrite);
}

// A line that takes nothing ends the write at its allowance, with what the
// line held: no failure, and the rest left unsent.
TEST_F(ComPortWrite, AWriteToALineThatTakesNothingEndsWithWhatFit) {
    Open(0, 200);

    const int written = port.Write(data.data(), kLongWrite);

    EXPECT_GT(written, 0);
    EXPECT_LT(written, kLongWrite);
    EXPECT_TRUE(port.Connected());
}

}  // namespace
