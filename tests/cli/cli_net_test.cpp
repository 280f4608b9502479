// orbi3-cli over network lines, against the real thing: Debian's ser2net
// in front of the simulator's pseudo-terminal, in its raw and its
// telnet(rfc2217) mode, and servers of this test's own on loopback for the
// faults ser2net cannot be made to show (silence with the connection open,
// stale bytes at connect, a reply a byte per segment, a refused setting).
// Outcomes only; every wait is a hang guard.
#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli_process.h"
#include "sim/simulator.h"
#include "support/ser2net.h"
#include "support/sim_replies.h"

namespace {

using net_test::FreePort;
using net_test::Ser2net;
using ::testing::HasSubstr;
using ::testing::Not;
using Clock = std::chrono::steady_clock;

constexpr int kFileSize = 8196;
Bytes NeverFilled() { return Bytes(kFileSize, 0xFF); }

CliResult RunCli(const QStringList& args) {
    QProcess process;
    process.setProgram(QStringLiteral(ORBI3_CLI_PATH));
    process.setArguments(args);
    process.start();
    process.closeWriteChannel();
    return FinishCli(process);
}

int ConnectTo(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
    ::close(fd);
    return -1;
}

void SendAll(int fd, const std::uint8_t* data, std::size_t n) {
    while (n > 0) {
        const ssize_t sent = ::send(fd, data, n, MSG_NOSIGNAL);
        if (sent <= 0) return;
        data += sent;
        n -= static_cast<std::size_t>(sent);
    }
}

// A loopback server of the test's own: it listens from construction on, and
// hands each connection it accepts, one at a time, to `serve` on its thread.
// `serve` returns when the connection is to be closed or `Stopping()`.
class TestServer {
  public:
    using Serve = std::function<void(int fd, TestServer& server)>;

    explicit TestServer(Serve serve) : serve_(std::move(serve)) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        const int on = 1;
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener_, 4);
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { Run(); });
    }
    ~TestServer() {
        stopping_ = true;
        ::shutdown(listener_, SHUT_RDWR);
        thread_.join();
        ::close(listener_);
    }

    int Port() const { return port_; }
    bool Stopping() const { return stopping_; }
    std::string Url(const char* scheme) const {
        return std::string(scheme) + "://127.0.0.1:" + std::to_string(port_);
    }
    // Waits up to `ms` for bytes from `fd`; what came, empty on a timeout,
    // none when the peer closed.
    std::optional<Bytes> ReceiveFrom(int fd, int ms) {
        pollfd wait{fd, POLLIN, 0};
        if (::poll(&wait, 1, ms) <= 0) return Bytes{};
        std::uint8_t buffer[4096];
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0) return std::nullopt;
        return Bytes(buffer, buffer + got);
    }

  private:
    void Run() {
        while (!stopping_) {
            const int fd = ::accept(listener_, nullptr, nullptr);
            if (fd < 0) return;
            const int on = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            serve_(fd, *this);
            ::close(fd);
        }
    }

    Serve serve_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

// Reads and drops what the client sends until it closes or the test ends.
void ServeSilence(int fd, TestServer& server) {
    while (!server.Stopping()) {
        if (!server.ReceiveFrom(fd, 50)) return;
    }
}

// How a proxy in front of ser2net's raw port changes the stream.
struct ProxyFaults {
    Bytes staleAtConnect;
    bool bytePerSegment = false;
    // Closes the client's connection when it asks for this block.
    int closeAtBlock = 0;
};

void ServeProxy(int fd, TestServer& server, int upstreamPort, const ProxyFaults& faults) {
    const int upstream = ConnectTo(upstreamPort);
    if (upstream < 0) return;
    const int on = 1;
    ::setsockopt(upstream, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    SendAll(fd, faults.staleAtConnect.data(), faults.staleAtConnect.size());
    while (!server.Stopping()) {
        pollfd both[2] = {{fd, POLLIN, 0}, {upstream, POLLIN, 0}};
        if (::poll(both, 2, 50) <= 0) continue;
        std::uint8_t buffer[4096];
        if (both[0].revents != 0) {
            const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
            if (got <= 0) break;
            // A request for block B: address, 0x43, 0x00, B.
            if (faults.closeAtBlock > 0 && got >= 4 && buffer[1] == 0x43 &&
                buffer[3] == faults.closeAtBlock) {
                break;
            }
            SendAll(upstream, buffer, static_cast<std::size_t>(got));
        }
        if (both[1].revents != 0) {
            const ssize_t got = ::recv(upstream, buffer, sizeof buffer, 0);
            if (got <= 0) break;
            if (!faults.bytePerSegment) {
                SendAll(fd, buffer, static_cast<std::size_t>(got));
                continue;
            }
            for (ssize_t i = 0; i < got; ++i) {
                SendAll(fd, buffer + i, 1);
                std::this_thread::sleep_for(std::chrono::microseconds(300));
            }
        }
    }
    ::close(upstream);
}

// An RFC 2217 server that takes the option and answers each setting with
// its value, but the baud rate with 1200.
void ServeRefusingBaud(int fd, TestServer& server) {
    const Bytes agree = {255, 253, 44};
    SendAll(fd, agree.data(), agree.size());
    Bytes seen;
    while (!server.Stopping()) {
        const std::optional<Bytes> got = server.ReceiveFrom(fd, 50);
        if (!got) return;
        seen.insert(seen.end(), got->begin(), got->end());
        // IAC SB 44 command value... IAC SE
        for (std::size_t i = 0; i + 3 < seen.size(); ++i) {
            if (seen[i] != 255 || seen[i + 1] != 250 || seen[i + 2] != 44) continue;
            std::size_t end = i + 3;
            while (end + 1 < seen.size() && !(seen[end] == 255 && seen[end + 1] == 240)) ++end;
            if (end + 1 >= seen.size()) break;
            Bytes answer(seen.begin() + static_cast<long>(i),
                         seen.begin() + static_cast<long>(end) + 2);
            answer[3] += 100;
            if (answer[3] == 101) answer = {255, 250, 44, 101, 0, 0, 0x04, 0xB0, 255, 240};
            SendAll(fd, answer.data(), answer.size());
            seen.erase(seen.begin(), seen.begin() + static_cast<long>(end) + 2);
            i = static_cast<std::size_t>(-1);
        }
    }
}

// The simulator on a pseudo-terminal and ser2net in front of it.
class CliNetTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!Ser2net::Installed()) GTEST_SKIP() << "ser2net is not installed (scripts/bootstrap)";
        ASSERT_TRUE(dir_.isValid());
        device_ = &simulator_.GetBus().AddDevice(1, archive_);
        empty_ = &simulator_.GetBus().AddDevice(2, sim::EmptyArchive());
        simulator_.GetBus().AddDevice(3, sim::GenerateArchive(33));
        ASSERT_NO_THROW(simulator_.StartPty());
        pty_ = simulator_.PortPath();
        ser2net_ = std::make_unique<Ser2net>(dir_.path().toStdString(), pty_);
        ASSERT_TRUE(ser2net_->Start());
    }

    std::string Path(const std::string& name) const {
        return dir_.path().toStdString() + "/" + name;
    }
    std::string NewFile(const std::string& name) const {
        WriteBytes(Path(name), NeverFilled());
        return Path(name);
    }

    // Fast line, a short pause and a short network allowance, since
    // waiting is not the point here.
    static QStringList Line(const std::string& command, const std::string& port,
                            std::initializer_list<std::string> extra) {
        QStringList args = Args({command, "--port", port, "--baud", "115200", "--tx-delay", "1",
                                 "--net-timeout", "1000"});
        args << Args(extra);
        return args;
    }
    // The file a read over the pseudo-terminal itself gives for device `n`.
    Bytes ReadOverPty(int device, const std::string& name) {
        const std::string file = NewFile(name);
        const CliResult r = RunCli(Line("read", pty_, {"--device", std::to_string(device), file}));
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return ReadBytes(file);
    }

    QTemporaryDir dir_;
    const sim::Archive archive_ = sim::GenerateArchive(27);
    sim::Simulator simulator_{sim::LineSettings{.baud = 115200, .parity = 'N', .stopBits = 2}};
    sim::Device* device_ = nullptr;
    sim::Device* empty_ = nullptr;
    std::string pty_;
    std::unique_ptr<Ser2net> ser2net_;
};

enum class Mode { Raw, Rfc2217 };

struct ReadCase {
    const char* name;
    Mode mode;
    // 1: a generated archive; 2: an empty one, every block all 0xFF.
    int device;
};

void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class CliNetReadTest : public CliNetTest, public ::testing::WithParamInterface<ReadCase> {
  protected:
    std::string Address() const {
        return GetParam().mode == Mode::Raw ? ser2net_->Raw() : ser2net_->Telnet();
    }
};

TEST_P(CliNetReadTest, ReadsTheFileAsOverTheSerialLine) {
    const int device = GetParam().device;
    const Bytes direct = ReadOverPty(device, "direct.dat");
    const std::string file = NewFile("net.dat");

    const CliResult r =
        RunCli(Line("read", Address(), {"--device", std::to_string(device), "--trace", file}));

    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_THAT(r.out, HasSubstr("Закончено чтение архива"));
    EXPECT_THAT(r.err, HasSubstr("порт " + Address()));
    EXPECT_EQ(ReadBytes(file), direct);
    if (device == 1) {
        EXPECT_TRUE(sim_test::HoldsWholeArchive(file, archive_));
    }
}

const ReadCase kReadCases[] = {
    {"Raw", Mode::Raw, 1},
    {"Rfc2217", Mode::Rfc2217, 1},
    {"RawEmptySlots", Mode::Raw, 2},
    // Blocks of 0xFF, each doubled on the wire by telnet.
    {"Rfc2217EmptySlots", Mode::Rfc2217, 2},
};

INSTANTIATE_TEST_SUITE_P(Lines, CliNetReadTest, ::testing::ValuesIn(kReadCases),
                         [](const auto& info) { return std::string(info.param.name); });

class CliNetBusTest : public CliNetReadTest {};

TEST_P(CliNetBusTest, ScansAndReadsSeveralDevices) {
    const CliResult scan = RunCli(Line("scan", Address(), {"--from", "1", "--to", "4"}));
    EXPECT_EQ(scan.exitCode, 0) << scan.err;
    EXPECT_THAT(Lines(scan.out), ::testing::ElementsAre(
                                     "устройство 1: ответ получен", "устройство 2: ответ получен",
                                     "устройство 3: ответ получен",
                                     ::testing::StartsWith("Найдено устройств: 3 (номера 1–4, ")));

    const std::string folder = Path("site");
    const CliResult batch = RunCli(Line("read", Address(), {"--device", "1,3", "--dir", folder}));
    EXPECT_EQ(batch.exitCode, 0) << batch.err;
    EXPECT_THAT(batch.out, HasSubstr("Прочитано устройств: 2 из 2"));
    EXPECT_TRUE(sim_test::HoldsWholeArchive(folder + "/device-01.dat", archive_));
}

INSTANTIATE_TEST_SUITE_P(Lines, CliNetBusTest,
                         ::testing::Values(ReadCase{"Raw", Mode::Raw, 1},
                                           ReadCase{"Rfc2217", Mode::Rfc2217, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// Proxies that change how the bytes come but not what they are: the read
// is whole.
struct ProxyCase {
    const char* name;
    ProxyFaults faults;
    // Sent at connect as well: the whole reply for this block, as one that
    // came too late for a client before (0: none).
    int lateBlock = 0;
};

void PrintTo(const ProxyCase& c, std::ostream* os) { *os << c.name; }

class CliNetProxyTest : public CliNetTest, public ::testing::WithParamInterface<ProxyCase> {};

TEST_P(CliNetProxyTest, ReadsTheWholeArchive) {
    const Bytes direct = ReadOverPty(1, "direct.dat");
    ProxyFaults faults = GetParam().faults;
    if (GetParam().lateBlock > 0) {
        const Bytes late = sim::BlockReplyFrame(1, archive_, GetParam().lateBlock);
        faults.staleAtConnect.insert(faults.staleAtConnect.end(), late.begin(), late.end());
    }
    const int upstream = ser2net_->RawPort();
    TestServer proxy([&](int fd, TestServer& server) { ServeProxy(fd, server, upstream, faults); });
    const std::string file = NewFile("net.dat");

    const CliResult r = RunCli(Line("read", proxy.Url("tcp"), {file}));

    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(ReadBytes(file), direct);
}

INSTANTIATE_TEST_SUITE_P(
    Proxies, CliNetProxyTest,
    ::testing::Values(ProxyCase{"StaleBytesAtConnect",
                                {.staleAtConnect = {0x01, 0x43, 0x80, 0x55},
                                 .bytePerSegment = false,
                                 .closeAtBlock = 0}},
                      ProxyCase{"ReplyAByteASegment",
                                {.staleAtConnect = {}, .bytePerSegment = true, .closeAtBlock = 0}},
                      // A reply whole and valid: only its coming before the
                      // request tells it from block 1's.
                      ProxyCase{"LateReplyAtConnect",
                                {.staleAtConnect = {}, .bytePerSegment = false, .closeAtBlock = 0},
                                64}),
    [](const auto& info) { return std::string(info.param.name); });

// Faults that end the read: the words name the address and the reason; the
// file is as after a serial read that failed there.
enum class Far { NothingListening, UnknownName, ClosedAtBlock, Silent, RefusesBaud };

struct FaultCase {
    const char* name;
    Far far;
    const char* scheme;
    // What standard error says after the address.
    const char* words;
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class CliNetFaultTest : public CliNetTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(CliNetFaultTest, EndsTheReadNamingTheAddressAndWhy) {
    const FaultCase& c = GetParam();
    std::unique_ptr<TestServer> server;
    std::string address;
    const int upstream = ser2net_->RawPort();
    switch (c.far) {
        case Far::NothingListening:
            address = std::string(c.scheme) + "://127.0.0.1:" + std::to_string(FreePort());
            break;
        case Far::UnknownName:
            address = std::string(c.scheme) + "://no-such-host.invalid:4001";
            break;
        case Far::ClosedAtBlock:
            server = std::make_unique<TestServer>([&](int fd, TestServer& s) {
                ServeProxy(fd, s, upstream,
                           {.staleAtConnect = {}, .bytePerSegment = false, .closeAtBlock = 3});
            });
            break;
        case Far::Silent:
            server = std::make_unique<TestServer>(ServeSilence);
            break;
        case Far::RefusesBaud:
            server = std::make_unique<TestServer>(ServeRefusingBaud);
            break;
    }
    if (server) address = server->Url(c.scheme);
    // As after a serial read that failed the same way: a line never opened
    // leaves the file as it was, one lost keeps the blocks read before;
    // silence from the first block is what a silent device gives over the
    // serial line.
    Bytes expected = NeverFilled();
    if (c.far == Far::ClosedAtBlock) {
        // A connection lost keeps what was read, as a serial line that went
        // quiet at that block does.
        device_->SetBlockFault(3, sim::Fault::Silence());
        const std::string serial = NewFile("serial.dat");
        EXPECT_EQ(RunCli(Line("read", pty_, {serial})).exitCode, 1);
        expected = ReadBytes(serial);
        device_->ClearFaults();
        device_->ResetCounters();
    }
    if (c.far == Far::Silent) {
        device_->SetFault(sim::Fault::Silence());
        const std::string serial = NewFile("serial.dat");
        EXPECT_EQ(RunCli(Line("read", pty_, {serial})).exitCode, 1);
        expected = ReadBytes(serial);
        device_->ClearFaults();
        device_->ResetCounters();
    }
    const std::string file = NewFile("net.dat");

    const CliResult r = RunCli(Line("read", address, {file}));

    EXPECT_EQ(r.exitCode, 1);
    EXPECT_THAT(r.err, HasSubstr(address + c.words)) << r.err;
    EXPECT_EQ(ReadBytes(file), expected);
    if (c.far == Far::ClosedAtBlock) {
        EXPECT_EQ(device_->RequestedBlocks(), (std::vector<int>{1, 2}));
    } else {
        EXPECT_EQ(device_->ValidRequests(), 0);
    }
}

const FaultCase kFaultCases[] = {
    {"NothingListening", Far::NothingListening, "tcp",
     ": соединение отвергнуто: на этом порту никто не ждет подключений"},
    {"NothingListeningRfc2217", Far::NothingListening, "rfc2217", ": соединение отвергнуто"},
    {"UnknownName", Far::UnknownName, "tcp", ": имя узла \"no-such-host.invalid\""},
    {"ClosedAtBlock", Far::ClosedAtBlock, "tcp", ": соединение закрыто удаленной стороной"},
    {"SilentWithTheConnectionOpen", Far::Silent, "tcp", " не отвечает на запрос"},
    {"RefusesTheBaudRate", Far::RefusesBaud, "rfc2217",
     ": удаленный порт не принял скорость 115200 бод (ответ 1200)"},
};

INSTANTIATE_TEST_SUITE_P(Faults, CliNetFaultTest, ::testing::ValuesIn(kFaultCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CliNetTest, ReadsAgainAfterSer2netRestarted) {
    const std::string file = NewFile("net.dat");
    const CliResult first = RunCli(Line("read", ser2net_->Telnet(), {file}));
    ASSERT_EQ(first.exitCode, 0) << first.err;
    ser2net_->Stop();
    const CliResult down = RunCli(Line("read", ser2net_->Telnet(), {file}));
    EXPECT_EQ(down.exitCode, 1);
    EXPECT_THAT(down.err, HasSubstr(ser2net_->Telnet() + ": соединение отвергнуто"));
    ASSERT_TRUE(ser2net_->Start());
    device_->ResetCounters();

    const CliResult again = RunCli(Line("read", ser2net_->Telnet(), {file}));

    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_THAT(again.out, HasSubstr("Добавлено записей: 0"));
    EXPECT_EQ(device_->RequestedBlocks(), std::vector<int>{1});
    EXPECT_TRUE(sim_test::HoldsWholeArchive(file, archive_));
}

struct UsageCase {
    const char* name;
    const char* port;
    const char* why;
};

void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.name; }

class CliNetUsageTest : public ::testing::TestWithParam<UsageCase> {};

TEST_P(CliNetUsageTest, RefusesAMalformedAddressBeforeOpeningAnything) {
    for (const char* command : {"read", "scan"}) {
        SCOPED_TRACE(command);
        QStringList args = Args({command, "--port", GetParam().port});
        if (std::string(command) == "read") args << "never-opened.dat";
        const CliResult r = RunCli(args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_THAT(r.err, HasSubstr(GetParam().why));
        EXPECT_THAT(r.err, HasSubstr("ожидается tcp://ХОСТ:ПОРТ или rfc2217://ХОСТ:ПОРТ"));
        EXPECT_THAT(r.err, HasSubstr(std::string("вызов: orbi3-cli ") + command));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, CliNetUsageTest,
    ::testing::Values(UsageCase{"NoHost", "tcp://", "не указан хост"},
                      UsageCase{"NoPort", "tcp://host", "не указан порт"},
                      UsageCase{"PortZero", "tcp://host:0", "вне 1–65535"},
                      UsageCase{"PortTooLarge", "tcp://host:99999", "вне 1–65535"},
                      UsageCase{"Space", "tcp://host :4001", "пробел"},
                      UsageCase{"UnknownScheme", "telnet://host:4001", "неизвестный вид адреса"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CliNetOptionTest, NetTimeoutMustBeANumberInRange) {
    for (const char* value : {"0", "600001", "abc"}) {
        SCOPED_TRACE(value);
        const CliResult r =
            RunCli(Args({"scan", "--port", "tcp://127.0.0.1:1", "--net-timeout", value}));
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_THAT(r.err, HasSubstr("--net-timeout должен быть числом от 1 до 600000"));
    }
}

}  // namespace
