// orbi3-net-bench: a full archive read (64 block requests through
// TComPortClass::Request) over the network lines, against the simulator on a
// pseudo-terminal behind ser2net on loopback: raw and telnet(rfc2217), each
// with ser2net's character delay as it comes and turned off; then raw
// through a delay proxy of the bench's own at 50 ms and 500 ms round trip.
// Then a scan of numbers 1 to 31 with one device present over the raw line,
// at the default network allowance. A measurement, not a test.
//
//   orbi3-net-bench [BAUD]   (9600 or 115200; default both)
//
// Targets: through ser2net at most 1.005 x the wire floor at 9600 and 1.01
// at 115200; through the proxy at most 1.01 x (floor + 64 x round trip);
// requesting thread CPU at most 3 % of wall.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "exchange/comportclass.h"
#include "exchange/device_scan.h"
#include "platform/clock.h"
#include "serial/make_line.h"
#include "sim/simulator.h"
#include "support/scripted.h"

namespace {

// These sizes feed Floor, and kReplyBytes also sizes the buffer ReadOver hands to Request.
// Changing one shifts the floor every ratio is measured against, so they must match what really
// goes over the line.
constexpr int kBlocks = 64;
constexpr int kRequestBytes = 6;
constexpr int kReplyBytes = 133;
constexpr int kTxDelayMs = 25;
constexpr double kCpuTarget = 0.03;
constexpr int kScanDevice = 17;

using SteadyClock = std::chrono::steady_clock;

// Counts the calling thread only. The proxy's threads and the ser2net process add nothing to it,
// so the CPU share is that of the thread making the requests.
double ThreadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Opens a listening socket on a port the kernel picks: the zeroed address leaves sin_port at 0,
// and getsockname reads the chosen number back into `port`. The caller owns the returned
// descriptor.
int Listen(int* port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(fd, 4);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    *port = ntohs(address.sin_port);
    return fd;
}

// Lets the kernel choose a number by listening on it, then closes the socket at once so that
// ser2net can bind that port itself.
int FreePort() {
    int port = 0;
    ::close(Listen(&port));
    return port;
}

// ser2net in front of the pty, on four loopback ports.
struct Ser2net {
    int raw = FreePort();
    int rawFast = FreePort();
    int telnet = FreePort();
    int telnetFast = FreePort();
    QProcess process;

    bool Start(const std::string& folder, const std::string& pty, int baud) {
        const std::string config = folder + "/ser2net.yaml";
        std::ofstream yaml(config);
        struct Entry {
            const char* accepter;
            int port;
            bool fast;
        };
        // The entries that are not `fast` get no chardelay line at all, so they measure ser2net's
        // own default.
        for (const Entry& e : {Entry{"tcp", raw, false}, Entry{"tcp", rawFast, true},
                               Entry{"telnet(rfc2217),tcp", telnet, false},
                               Entry{"telnet(rfc2217),tcp", telnetFast, true}}) {
            yaml << "connection: &c" << e.port << "\n  accepter: " << e.accepter << ",127.0.0.1,"
                 << e.port << "\n  connector: serialdev," << pty << "," << baud
                 << "n82,local\n  options:\n    kickolduser: true\n"
                 << (e.fast ? "    chardelay: false\n" : "");
        }
        // The stream buffers its output; closing it puts the whole configuration on disk before
        // ser2net reads it.
        yaml.close();
        // With -n ser2net stays in the foreground and remains this QProcess's child, so the kill
        // in the destructor reaches it.
        process.start("/usr/sbin/ser2net",
                      {"-n", "-d", "-c", QString::fromStdString(config), "-P", ""});
        // This only tells that the program was launched, not that its ports are listening yet;
        // hence the wait that follows.
        if (!process.waitForStarted()) return false;
        // ser2net opens its ports at once; a probe connection would make it
        // open the pty and reset the next connection.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        return true;
    }
    // Waiting after the kill makes sure the process is gone, and with it its hold on the pty and
    // the ports, before the simulator is torn down.
    ~Ser2net() {
        process.kill();
        process.waitForFinished();
    }
};

// A proxy that holds each chunk half the round trip in each direction.
class DelayProxy {
  public:
    // The halves are whole milliseconds: 50 becomes 25 each way and 500 becomes 250. An odd round
    // trip would lose one millisecond.
    DelayProxy(int upstreamPort, int roundTripMs)
        : upstream_(upstreamPort), halfMs_(roundTripMs / 2) {
        // The listener must exist before the thread starts, since Run accepts on it. It also makes
        // Port() valid as soon as the constructor returns; a client that connects before Run
        // reaches accept waits in the backlog.
        listener_ = Listen(&port_);
        thread_ = std::thread([this] { Run(); });
    }
    ~DelayProxy() {
        ::shutdown(listener_, SHUT_RDWR);
        // The thread is joined before the listener is closed, so the descriptor number cannot be
        // reused while Run may still call accept on it.
        thread_.join();
        ::close(listener_);
    }
    int Port() const { return port_; }

  private:
    // Relays one client at a time, with a fresh connection to the upstream port for each. Requests
    // travel on the `up` thread, replies on this one.
    void Run() {
        for (;;) {
            const int client = ::accept(listener_, nullptr, nullptr);
            // Shutting the listener down makes a waiting accept fail, which is how the loop ends.
            if (client < 0) return;
            const int server = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            address.sin_port = htons(static_cast<std::uint16_t>(upstream_));
            ::connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address);
            // Without TCP_NODELAY the kernel may hold a small segment until earlier data is
            // acknowledged, which would add delay beyond the round trip being imitated.
            const int on = 1;
            ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            ::setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            std::thread up([&] { Pass(client, server); });
            Pass(server, client);
            ::shutdown(client, SHUT_RDWR);
            ::shutdown(server, SHUT_RDWR);
            // The shutdowns above wake a recv still waiting in the other direction. Both
            // directions must be finished before the descriptors are closed.
            up.join();
            ::close(client);
            ::close(server);
        }
    }
    // Each chunk leaves half the round trip after it came, however many
    // chunks a reply takes: a link's latency, not a slow line.
    void Pass(int from, int to) const {
        struct Chunk {
            SteadyClock::time_point due;
            std::vector<std::uint8_t> bytes;
        };
        // The calling thread receives and stamps chunks while `sender` sends them when due, so the
        // delays overlap instead of adding up. With a half trip of 25 ms, chunks that come at 0
        // and 10 ms leave at 25 and 35 ms, not at 25 and 50. The mutex guards both `queue` and
        // `ended`.
        std::deque<Chunk> queue;
        std::mutex mutex;
        std::condition_variable ready;
        bool ended = false;
        std::thread sender([&] {
            std::unique_lock lock(mutex);
            for (;;) {
                ready.wait(lock, [&] { return ended || !queue.empty(); });
                // Tests the queue and not `ended`, so chunks still waiting when the input ends are
                // sent before the thread returns.
                if (queue.empty()) return;
                const SteadyClock::time_point due = queue.front().due;
                // The lock is let go during the sleep; otherwise the receiver could not queue a
                // new chunk until this one was due, and would stamp the next ones late. The front
                // chunk stays in place meanwhile, because only this thread removes any.
                lock.unlock();
                std::this_thread::sleep_until(due);
                lock.lock();
                const Chunk chunk = std::move(queue.front());
                queue.pop_front();
                // send can block, so it too runs without the lock. MSG_NOSIGNAL turns a connection
                // closed by the peer into an error return instead of a SIGPIPE that would end the
                // program.
                lock.unlock();
                ::send(to, chunk.bytes.data(), chunk.bytes.size(), MSG_NOSIGNAL);
                lock.lock();
            }
        });
        std::uint8_t buffer[4096];
        for (;;) {
            const ssize_t got = ::recv(from, buffer, sizeof buffer, 0);
            // Zero means the peer has finished sending, a negative value an error; either ends
            // this direction.
            if (got <= 0) break;
            const std::lock_guard lock(mutex);
            queue.push_back(
                {SteadyClock::now() + std::chrono::milliseconds(halfMs_), {buffer, buffer + got}});
            ready.notify_one();
        }
        {
            const std::lock_guard lock(mutex);
            ended = true;
            ready.notify_one();
        }
        // The sender uses this function's locals by reference, so it has to finish before they go
        // out of scope.
        sender.join();
    }

    int upstream_;
    int halfMs_;
    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
};

// ReadOver fills this in only after every block has matched; after a failed read both values are
// still zero.
struct Result {
    double wall = 0;
    double cpu = 0;
};

// One full read over the line at `address`; false if a block is wrong.
bool ReadOver(const std::string& address, TBaudRate baud, const sim::Archive& archive, Result* r) {
    // The result is dereferenced without a test, so `address` must be one that parses; main builds
    // them all itself.
    const ParsedAddress parsed = ParseLineAddress(address);
    const std::unique_ptr<SerialLine> line = MakeLine(*parsed.address);
    ScriptedMessageBoxes boxes;
    SystemClock clock;
    TComPortClass exchange(*line, boxes, clock);
    if (exchange.Open({baud, prNone, sbTwoStopBits, address}, PortErrors::Raise) !=
        LineOpening::Opened) {
        return false;
    }
    exchange.TxDelay = kTxDelayMs;
    std::vector<std::uint8_t> reply(kReplyBytes);
    // The clocks start after Open, so making the connection is not part of the measured time.
    const auto start = SteadyClock::now();
    const double cpuStart = ThreadCpuSeconds();
    for (int block = 1; block <= kBlocks; ++block) {
        const std::uint8_t data[2] = {0, static_cast<std::uint8_t>(block)};
        if (exchange.Request(0, 0x43, 2, data, reply) != 0) return false;
        const auto expected = sim::BlockAt(archive, block);
        // The archive's bytes begin after the first three bytes of the reply. Comparing every
        // block keeps a fast but wrong read from counting as a result.
        if (!std::equal(expected.begin(), expected.end(), reply.begin() + 3)) return false;
    }
    r->cpu = ThreadCpuSeconds() - cpuStart;
    r->wall = std::chrono::duration<double>(SteadyClock::now() - start).count();
    exchange.ClosePort();
    return true;
}

double Floor(int baud) {
    return kBlocks * ((kRequestBytes + kReplyBytes) * 11.0 / baud + kTxDelayMs / 1000.0);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::vector<std::pair<TBaudRate, int>> lines = {{br9600, 9600}, {br115200, 115200}};
    if (argc > 1) {
        const std::string wanted = argv[1];
        // Compares text, not numbers: "9600" keeps one line, while "09600" matches none and leads
        // to the usage message.
        std::erase_if(lines, [&](const auto& l) { return std::to_string(l.second) != wanted; });
        if (lines.empty()) {
            std::fprintf(stderr, "usage: orbi3-net-bench [9600|115200]\n");
            return 2;
        }
    }
    bool allMet = true;
    std::printf("64 blocks via TComPortClass::Request, TxDelay %d ms, 8N2, simulator on a pty\n",
                kTxDelayMs);
    std::printf("%-7s %-34s %9s %9s %7s %7s %7s  %s\n", "baud", "line", "wall s", "floor s",
                "ratio", "target", "cpu %", "verdict");
    for (const auto& [setting, baud] : lines) {
        // The same archive is given to the simulator and to ReadOver, which checks each reply
        // against it.
        const sim::Archive archive = sim::GenerateArchive(2027);
        sim::Simulator simulator(sim::LineSettings{baud, 'N', 2});
        simulator.GetBus().AddDevice(1, archive);
        simulator.GetBus().AddDevice(kScanDevice, sim::GenerateArchive(kScanDevice));
        simulator.StartPty();
        QTemporaryDir dir;
        // Declared after the simulator and before the proxies, so destruction runs proxies first,
        // then ser2net, then the simulator whose pty it holds.
        Ser2net ser2net;
        if (!ser2net.Start(dir.path().toStdString(), simulator.PortPath(), baud)) {
            std::fprintf(stderr, "orbi3-net-bench: ser2net does not start\n");
            return 1;
        }
        const double floor = Floor(baud);
        // At 9600 the margin is 0.5 % of 11.79 s, about 0.9 ms a request; at 115200 it is 1 % of
        // 2.45 s, about 0.4 ms.
        const double ser2netTarget = baud == 9600 ? 1.005 : 1.01;
        struct Case {
            std::string label;
            std::string address;
            double floor;
            double target;
        };
        std::vector<Case> cases = {
            {"ser2net raw", "tcp://127.0.0.1:" + std::to_string(ser2net.raw), floor, ser2netTarget},
            {"ser2net raw, chardelay off", "tcp://127.0.0.1:" + std::to_string(ser2net.rawFast),
             floor, ser2netTarget},
            {"ser2net rfc2217", "rfc2217://127.0.0.1:" + std::to_string(ser2net.telnet), floor,
             ser2netTarget},
            {"ser2net rfc2217, chardelay off",
             "rfc2217://127.0.0.1:" + std::to_string(ser2net.telnetFast), floor, ser2netTarget},
        };
        // Held by pointer because each proxy's thread keeps the proxy's address, so the object
        // must not move when the vector grows.
        std::vector<std::unique_ptr<DelayProxy>> proxies;
        for (const int rtt : {50, 500}) {
            proxies.push_back(std::make_unique<DelayProxy>(ser2net.rawFast, rtt));
            // Every request waits one round trip, so 64 of them add 3.2 s to the floor at 50 ms
            // and 32 s at 500 ms.
            cases.push_back({"proxy " + std::to_string(rtt) + " ms rtt, raw, chardelay off",
                             "tcp://127.0.0.1:" + std::to_string(proxies.back()->Port()),
                             floor + kBlocks * rtt / 1000.0, 1.01});
        }
        for (const Case& c : cases) {
            Result r;
            if (!ReadOver(c.address, setting, archive, &r)) {
                // A failed read has no times to judge; it counts as a missed target and the
                // remaining cases still run.
                std::printf("%-7d %-34s FAILED\n", baud, c.label.c_str());
                allMet = false;
                continue;
            }
            const double ratio = r.wall / c.floor;
            const double share = r.cpu / r.wall;
            const bool met = ratio <= c.target && share <= kCpuTarget;
            allMet = allMet && met;
            // A case that misses both targets is shown as SLOW; CPU appears only when the time was
            // within its target.
            std::printf("%-7d %-34s %9.3f %9.3f %7.4f %7.3f %7.2f  %s\n", baud, c.label.c_str(),
                        r.wall, c.floor, ratio, c.target, share * 100,
                        met ? "ok" : (ratio > c.target ? "SLOW" : "CPU"));
            std::fflush(stdout);
            // ser2net needs a moment after a connection closes.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
        // The scan belongs to the 9600 line alone, so a run limited to 115200 ends without one.
        if (baud != 9600) continue;
        // A scan over the network waits the whole allowance at each silent
        // number.
        const std::string address = "tcp://127.0.0.1:" + std::to_string(ser2net.rawFast);
        const std::unique_ptr<SerialLine> line = MakeLine(*ParseLineAddress(address).address);
        ScriptedMessageBoxes boxes;
        SystemClock clock;
        TComPortClass exchange(*line, boxes, clock);
        if (exchange.Open({setting, prNone, sbTwoStopBits, address}, PortErrors::Raise) ==
            LineOpening::Opened) {
            std::vector<int> found;
            const auto start = SteadyClock::now();
            {
                // The inner scope ends the DeviceScan before the clock is read, so whatever its
                // destructor does is included in the time.
                DeviceScan scan(exchange);
                for (int device = kFirstDevice; device <= kLastDevice; ++device) {
                    if (const auto finding = scan.Probe(device)) found.push_back(finding->device);
                }
            }
            const double wall = std::chrono::duration<double>(SteadyClock::now() - start).count();
            // Numbers are probed in ascending order, so `found` must equal {1, 17} exactly. The
            // time is printed either way, and the scan has no part in allMet.
            std::printf(
                "scan 1-31 at 9600 over %s, network allowance %d ms, devices 1 and %d present: "
                "%s %.1f s (about 30 x the allowance)\n",
                address.c_str(), line->NetTimeoutMs, kScanDevice,
                found == std::vector<int>{1, kScanDevice} ? "wall" : "WRONG DEVICES", wall);
        }
    }
    std::printf(
        "targets: ser2net <= 1.005 (9600) / 1.01 (115200) x floor, proxy <= 1.01 x "
        "(floor + 64 x rtt), cpu <= %.0f %%: %s\n",
        kCpuTarget * 100, allMet ? "met" : "MISSED");
    // Missed targets show only in the printed text; the exit status is 0 all the same. A bad
    // argument gives 2, and ser2net failing to start gives 1.
    return 0;
}
