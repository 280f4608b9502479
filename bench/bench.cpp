// orbi3-bench: how close a full archive read (64 block requests through
// TComPortClass::Request) comes to the time the line itself needs, and how
// much processor time the requesting thread spends meanwhile, against the
// simulator on a pseudo-terminal, which paces its replies like a wire.
// Each run reads once without an observer of the exchange and once with
// the exchange log's (the window's and --trace's lines, kept as the window
// keeps them). Then the device scan of numbers 1 to 31 with one device
// present, at 9600 baud. Last, how much later than asked the pause before
// a request ends (mean and worst), on this system's clock and timer.
//
//   orbi3-bench [RUNS [BAUD]]   (default 3 runs of each line; BAUD 9600 or 115200)
//
// Targets: wall time at most 1.03 x the floor; CPU at most 5 % of wall;
// the scan under 10 s.
#include <sys/resource.h>
#include <time.h>

#include <QCoreApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "exchange/comportclass.h"
#include "exchange/device_scan.h"
#include "exchange/exchange_log.h"
#include "exchange/line_settings.h"
#include "pause_overshoot.h"
#include "platform/clock.h"
#include "serial/system_port.h"
#include "sim/simulator.h"
#include "support/scripted.h"

namespace {

constexpr int kBlocks = 64;
constexpr int kRequestBytes = 6;
constexpr int kReplyBytes = 133;
constexpr int kTxDelayMs = 25;
constexpr double kWallTarget = 1.03;
constexpr double kCpuTarget = 0.05;
constexpr double kScanTargetSeconds = 10;
constexpr int kScanDevice = 17;
constexpr int kLogLines = 20'000;
constexpr int kPauseSamples = 200;

double ThreadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

double ProcessCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

using SteadyClock = std::chrono::steady_clock;

// Times the calling thread gave the processor away: its wake-ups.
long ThreadSwitches() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_nvcsw + usage.ru_nivcsw;
}

double Seconds(SteadyClock::duration d) { return std::chrono::duration<double>(d).count(); }

// The real port, with the wall time spent in each operation added up, so
// that the time the exchange spends outside the port (its pauses) shows.
// The exchange sets the line's settings on this object; each operation hands
// them on to the real port first.
class TimedComPort final : public SerialLine {
  public:
    double clear = 0;
    double write = 0;
    double readHead = 0;
    double readRest = 0;
    long readSwitches = 0;

    bool Connected() const override { return port_->Connected(); }
    void Open() override {
        HandOnSettings();
        port_->Open();
    }
    void Close() override { port_->Close(); }
    void ClearBuffer(bool input, bool output) override {
        const auto start = SteadyClock::now();
        port_->ClearBuffer(input, output);
        clear += Seconds(SteadyClock::now() - start);
    }
    int Write(const void* buffer, int n) override {
        HandOnSettings();
        const auto start = SteadyClock::now();
        const int written = port_->Write(buffer, n);
        write += Seconds(SteadyClock::now() - start);
        return written;
    }
    int Read(void* buffer, int n) override {
        HandOnSettings();
        const auto start = SteadyClock::now();
        const long switches = ThreadSwitches();
        const int got = port_->Read(buffer, n);
        (n <= 3 ? readHead : readRest) += Seconds(SteadyClock::now() - start);
        readSwitches += ThreadSwitches() - switches;
        return got;
    }

  private:
    void HandOnSettings() {
        port_->BaudRate = BaudRate;
        port_->Parity = Parity;
        port_->StopBits = StopBits;
        port_->Port = Port;
        port_->Timeouts = Timeouts;
    }

    std::unique_ptr<SerialLine> port_ = MakeSystemPort();
};

// The exchange log as the window keeps it: every event formatted, the
// last lines kept.
class LogObserver final : public ExchangeObserver {
  public:
    void OnExchangeEvent(const ExchangeEvent& event) override {
        lines_.push_back(formatter_.Format(event));
        if (lines_.size() > kLogLines) lines_.pop_front();
        ++events;
    }
    long events = 0;

  private:
    ExchangeLogFormatter formatter_;
    std::deque<std::string> lines_;
};

// The exchange, with the exchange log's observer when `observed`, on
// `port`, opened on the simulator's line at `baud` 8N2; exits the program
// if the line does not open. The port is closed at the end.
class BenchExchange {
  public:
    BenchExchange(SerialLine& port, const sim::Simulator& simulator, TBaudRate baud, bool observed)
        : exchange(port, boxes, clock) {
        if (observed) exchange.SetObserver(&log);
        if (exchange.Open({baud, prNone, sbTwoStopBits, simulator.PortPath()}) !=
            LineOpening::Opened) {
            std::fprintf(stderr, "orbi3-bench: cannot open %s\n", simulator.PortPath().c_str());
            std::exit(1);
        }
    }
    ~BenchExchange() { exchange.ClosePort(); }
    BenchExchange(const BenchExchange&) = delete;
    BenchExchange& operator=(const BenchExchange&) = delete;

    ScriptedMessageBoxes boxes;
    SystemClock clock;
    TComPortClass exchange;
    LogObserver log;
};

struct Line {
    TBaudRate setting;
    int baud;
};

struct Result {
    double wall = 0;
    double floor = 0;
    double cpu = 0;
    double processCpu = 0;
    long switches = 0;
    long events = 0;    // told to the observer
    TimedComPort port;  // its sums
};

// One full read of the archive; exits the program if any block is wrong,
// since the times would mean nothing then.
void ReadArchive(const Line& line, bool observed, Result& r) {
    const sim::Archive archive = sim::GenerateArchive(2024);
    sim::Simulator simulator(sim::LineSettings{line.baud, 'N', 2});
    simulator.GetBus().AddDevice(1, archive);
    simulator.StartPty();

    BenchExchange bench(r.port, simulator, line.setting, observed);
    TComPortClass& exchange = bench.exchange;
    exchange.TxDelay = kTxDelayMs;

    std::vector<std::uint8_t> reply(kReplyBytes);
    const auto wallStart = std::chrono::steady_clock::now();
    const double cpuStart = ThreadCpuSeconds();
    const double processStart = ProcessCpuSeconds();
    const long switchesStart = ThreadSwitches();
    for (int block = 1; block <= kBlocks; ++block) {
        const std::uint8_t data[2] = {0, static_cast<std::uint8_t>(block)};
        const std::int32_t result = exchange.Request(0, 0x43, 2, data, reply);
        const auto expected = sim::BlockAt(archive, block);
        if (result != 0 || !std::equal(expected.begin(), expected.end(), reply.begin() + 3)) {
            std::fprintf(stderr, "orbi3-bench: block %d failed (result %d)\n", block, result);
            std::exit(1);
        }
    }
    r.cpu = ThreadCpuSeconds() - cpuStart;
    r.switches = ThreadSwitches() - switchesStart;
    r.processCpu = ProcessCpuSeconds() - processStart;
    r.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    r.events = bench.log.events;

    // What the line and the pause alone need: every bit of every byte at
    // the baud rate (start, 8 data, no parity, 2 stop bits), and TxDelay
    // before every request.
    const int bitsPerByte = 1 + 8 + 2;
    r.floor =
        kBlocks * ((kRequestBytes + kReplyBytes) * bitsPerByte / static_cast<double>(line.baud) +
                   kTxDelayMs / 1000.0);
}

// Scans device numbers 1 to 31 at 9600 baud with one device present;
// the wall time, or a negative number if the scan found the wrong devices.
double ScanBus(bool observed) {
    sim::Simulator simulator(sim::LineSettings{9600, 'N', 2});
    simulator.GetBus().AddDevice(kScanDevice, sim::GenerateArchive(kScanDevice));
    simulator.StartPty();

    const std::unique_ptr<SerialLine> port = MakeSystemPort();
    BenchExchange bench(*port, simulator, br9600, observed);
    std::vector<int> found;
    const auto start = SteadyClock::now();
    {
        DeviceScan scan(bench.exchange);
        for (int device = kFirstDevice; device <= kLastDevice; ++device) {
            if (const auto finding = scan.Probe(device)) found.push_back(finding->device);
        }
    }
    const double wall = Seconds(SteadyClock::now() - start);
    return found == std::vector<int>{kScanDevice} ? wall : -1;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const std::vector<Line> all = {{br9600, 9600}, {br115200, 115200}};
    std::vector<Line> lines = all;
    int runs = 3;
    const auto usage = [] {
        std::fprintf(stderr, "usage: orbi3-bench [RUNS (1..100) [BAUD (9600 or 115200)]]\n");
        return 2;
    };
    if (argc > 3) return usage();
    if (argc > 1) {
        runs = std::atoi(argv[1]);
        if (runs < 1 || runs > 100) return usage();
    }
    if (argc > 2) {
        lines.clear();
        for (const Line& line : all) {
            if (std::string(argv[2]) == TextOf(line.setting)) lines.push_back(line);
        }
        if (lines.empty()) return usage();
    }

    bool allMet = true;
    std::printf("64 blocks via TComPortClass::Request, TxDelay %d ms, 8N2, simulator on a pty\n",
                kTxDelayMs);
    std::printf("%-7s %4s %-8s %9s %9s %7s %9s %7s %9s  %s\n", "baud", "run", "observer", "wall s",
                "floor s", "ratio", "cpu s", "cpu %", "proc cpu%", "verdict");
    for (const Line& line : lines) {
        for (int run = 1; run <= runs; ++run) {
            for (const bool observed : {false, true}) {
                Result r;
                ReadArchive(line, observed, r);
                const double ratio = r.wall / r.floor;
                const double share = r.cpu / r.wall;
                const bool met = ratio <= kWallTarget && share <= kCpuTarget;
                allMet = allMet && met;
                const std::string observer =
                    observed ? "log " + std::to_string(r.events / kBlocks) + "/rq" : "none";
                std::printf("%-7d %4d %-8s %9.3f %9.3f %7.4f %9.3f %7.2f %9.2f  %s\n", line.baud,
                            run, observer.c_str(), r.wall, r.floor, ratio, r.cpu, share * 100,
                            r.processCpu / r.wall * 100,
                            met ? "ok" : (ratio > kWallTarget ? "SLOW" : "CPU"));
                // Where the time went, per request, in ms: the pauses are what
                // the exchange spends outside the port.
                const double perRequest = 1000.0 / kBlocks;
                const double inPort =
                    r.port.clear + r.port.write + r.port.readHead + r.port.readRest;
                std::printf(
                    "             per request ms: clear %.3f  write %.3f  read head %.3f  read "
                    "rest "
                    "%.3f  pause and rest %.3f (line %.3f + TxDelay %d)\n",
                    r.port.clear * perRequest, r.port.write * perRequest,
                    r.port.readHead * perRequest, r.port.readRest * perRequest,
                    (r.wall - inPort) * perRequest,
                    (r.floor / kBlocks - kTxDelayMs / 1000.0) * 1000, kTxDelayMs);
                std::printf(
                    "             per request wake-ups: in Read %.1f, elsewhere (pauses) %.1f\n",
                    static_cast<double>(r.port.readSwitches) / kBlocks,
                    static_cast<double>(r.switches - r.port.readSwitches) / kBlocks);
                std::fflush(stdout);
            }
        }
    }
    std::printf("targets: wall <= %.2f x floor, requesting thread CPU <= %.0f %% of wall: %s\n",
                kWallTarget, kCpuTarget * 100, allMet ? "met" : "MISSED");

    // The scan's first-byte time-out at 9600 8N2: 150 ms + 20 x 1.15 ms.
    bool scanMet = true;
    for (const bool observed : {false, true}) {
        const double wall = ScanBus(observed);
        const bool met = wall >= 0 && wall < kScanTargetSeconds;
        scanMet = scanMet && met;
        std::printf("scan 1-31 at 9600, device %d present, observer %s: %s %.3f s\n", kScanDevice,
                    observed ? "log" : "none", wall < 0 ? "WRONG DEVICES" : "wall",
                    wall < 0 ? 0.0 : wall);
        std::fflush(stdout);
    }
    std::printf("target: scan under %.0f s: %s\n", kScanTargetSeconds, scanMet ? "met" : "MISSED");

    // The pause before each request, alone: a pause that slept whole timer
    // ticks would end many milliseconds late.
    const bench::Overshoot overshoot = bench::PauseOvershoot(kTxDelayMs, kPauseSamples);
    std::printf("pause overshoot, %d pauses of TxDelay %d ms: mean %.3f ms, worst %.3f ms\n",
                kPauseSamples, kTxDelayMs, overshoot.meanMs, overshoot.worstMs);
    return 0;
}
