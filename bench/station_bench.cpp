// orbi3-station-bench: the real `orbi3-station run` reading 50 network lines
// at once, each to a simulator of its own on loopback TCP with one device,
// paced at the line's speed; and the same with one line alone. Each device
// is read once at the start (every = "1d"); when all have been told on the
// station's output it is stopped with SIGTERM. A measurement, not a test.
//
//   orbi3-station-bench [BAUD [LINES]]   (default 9600 and 50)
//
// 9600 baud is the usual speed of the devices' bus and the config's default:
// a full read (64 blocks) takes about 12 s, so both runs together stay
// within half a minute, and the station's own costs (threads, journal,
// files) are measured against a read as long as a real one.
//
// Targets: all lines done within 1.2 x one line's read alone; the station's
// CPU at most 5 % of one core while they read; its peak memory under 50 MB.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "sim/simulator.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using SteadyClock = std::chrono::steady_clock;

constexpr int kDefaultLines = 50;
constexpr double kWallTarget = 1.2;
constexpr double kCpuTarget = 0.05;
constexpr double kMemoryTargetMb = 50;
// How long a run may take at most before the bench gives up on it; a hang
// guard far beyond any read's time.
constexpr std::chrono::seconds kHangGuard{300};
constexpr std::chrono::seconds kStopGuard{10};

double Seconds(SteadyClock::duration d) { return std::chrono::duration<double>(d).count(); }

// The station's user and system time so far, in seconds; none once gone.
std::optional<double> CpuSeconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(stat, text)) return std::nullopt;
    // The command name may hold spaces; the fields count from after it.
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    unsigned long long utime = 0;
    unsigned long long stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) utime = std::stoull(field);
        if (i == 15) stime = std::stoull(field);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// A field of /proc/PID/status in kB ("VmHWM", "Threads"); none if not there.
std::optional<long> StatusField(pid_t pid, const std::string& name) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(name + ":", 0) == 0) return std::atol(line.c_str() + name.size() + 1);
    }
    return std::nullopt;
}

// An archive whose newest record is an hour old, as a device in service has.
sim::Archive RecentArchive(std::uint32_t seed) {
    const std::time_t then = std::time(nullptr) - 3600;
    std::tm tm{};
    ::localtime_r(&then, &tm);
    return sim::GenerateArchive(seed, {.second = tm.tm_sec,
                                       .minute = tm.tm_min,
                                       .hour = tm.tm_hour,
                                       .day = tm.tm_mday,
                                       .month = tm.tm_mon + 1});
}

struct RunResult {
    bool finished = false;     // every line told an outcome
    int read = 0;              // of them "прочитано"
    double wall = 0;           // from the spawn to the last line's outcome
    double running = 0;        // the same from the station's "Станция запущена"
    double cpuShare = 0;       // of one core, over the reading
    double slowestRead = 0;    // the longest try as the station timed it
    long peakKb = 0;           // VmHWM before the stop
    long threads = 0;          // the station's threads while reading
    std::string firstFailure;  // an outcome line that is not a good read
};

class StationProcess {
  public:
    bool Start(const std::string& config) {
        int pipeFds[2];
        if (::pipe2(pipeFds, O_CLOEXEC) != 0) return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
        std::string program = ORBI3_STATION_PATH;
        std::string run = "run";
        std::string file = config;
        char* argv[] = {program.data(), run.data(), file.data(), nullptr};
        const int spawned = ::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipeFds[1]);
        out_ = pipeFds[0];
        if (spawned != 0) {
            pid_ = -1;
            return false;
        }
        return true;
    }

    // The next whole line of the station's output; none at its end or when
    // `deadline` passes.
    std::optional<std::string> NextLine(SteadyClock::time_point deadline) {
        for (;;) {
            const std::size_t end = buffer_.find('\n');
            if (end != std::string::npos) {
                std::string line = buffer_.substr(0, end);
                buffer_.erase(0, end + 1);
                return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - SteadyClock::now());
            if (left.count() <= 0) return std::nullopt;
            pollfd wait{out_, POLLIN, 0};
            if (::poll(&wait, 1, static_cast<int>(left.count())) <= 0) continue;
            char chunk[4096];
            const ssize_t got = ::read(out_, chunk, sizeof chunk);
            if (got <= 0) return std::nullopt;
            buffer_.append(chunk, static_cast<std::size_t>(got));
        }
    }

    pid_t Pid() const { return pid_; }

    // SIGTERM, then SIGKILL if it has not ended within the guard; true when
    // it ended by itself with code 0.
    bool Stop() {
        if (pid_ < 0) return false;
        ::kill(pid_, SIGTERM);
        const SteadyClock::time_point deadline = SteadyClock::now() + kStopGuard;
        // Drain the output, so that a full pipe does not hold the stop up.
        while (NextLine(deadline)) {
        }
        int status = 0;
        pid_t ended = 0;
        while ((ended = ::waitpid(pid_, &status, WNOHANG)) == 0 && SteadyClock::now() < deadline) {
            ::usleep(20'000);
        }
        if (ended == 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
        }
        pid_ = -1;
        return ended > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    ~StationProcess() {
        if (pid_ >= 0) Stop();
        if (out_ >= 0) ::close(out_);
    }

  private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::string buffer_;
};

// The try's own time at the end of its line: "… (12.3 с)".
double TriedSeconds(const std::string& line) {
    const std::size_t open = line.rfind(" (");
    return open == std::string::npos ? 0 : std::atof(line.c_str() + open + 2);
}

// Starts `count` simulated lines, the station on them, and waits for every
// device's outcome.
std::optional<RunResult> RunLines(int count, int baud, const fs::path& folder) {
    fs::remove_all(folder);
    fs::create_directories(folder);
    const sim::LineSettings settings{.baud = baud, .parity = 'N', .stopBits = 2};
    std::vector<std::unique_ptr<sim::Simulator>> lines;
    std::string config = "retry_pause = \"1h\"\n";
    for (int i = 1; i <= count; ++i) {
        auto simulator = std::make_unique<sim::Simulator>(settings);
        simulator->GetBus().AddDevice(1, RecentArchive(static_cast<std::uint32_t>(100 + i)));
        sim::NetOptions net;
        net.address = sim::ParseNetAddress("127.0.0.1:0");
        try {
            simulator->StartNetwork(net);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "simulator %d: %s\n", i, e.what());
            return std::nullopt;
        }
        config += "\n[[site]]\nname = \"Линия " + std::to_string(i) + "\"\nline = \"" +
                  simulator->PortPath() + "\"\nbaud = " + std::to_string(baud) +
                  "\ndevices = \"1\"\nfolder = \"line-" + std::to_string(i) +
                  "\"\nevery = \"1d\"\n";
        lines.push_back(std::move(simulator));
    }
    const fs::path configFile = folder / "station.toml";
    std::ofstream(configFile) << config;

    StationProcess station;
    const SteadyClock::time_point spawned = SteadyClock::now();
    if (!station.Start(configFile.string())) {
        std::fprintf(stderr, "%s did not start\n", ORBI3_STATION_PATH);
        return std::nullopt;
    }
    const SteadyClock::time_point deadline = spawned + kHangGuard;
    RunResult result;
    std::optional<SteadyClock::time_point> started;
    double cpuAtStart = 0;
    int told = 0;
    while (told < count) {
        const std::optional<std::string> line = station.NextLine(deadline);
        if (!line) break;
        if (!started && line->rfind("Станция запущена", 0) == 0) {
            started = SteadyClock::now();
            cpuAtStart = CpuSeconds(station.Pid()).value_or(0);
            continue;
        }
        if (line->find(", устройство 1: ") == std::string::npos) continue;
        ++told;
        result.slowestRead = std::max(result.slowestRead, TriedSeconds(*line));
        if (line->find(", устройство 1: прочитано") != std::string::npos) {
            ++result.read;
        } else if (result.firstFailure.empty()) {
            result.firstFailure = *line;
        }
        if (told == count) {
            const SteadyClock::time_point done = SteadyClock::now();
            const double cpu = CpuSeconds(station.Pid()).value_or(0) - cpuAtStart;
            result.wall = Seconds(done - spawned);
            result.running = Seconds(done - started.value_or(spawned));
            result.cpuShare = result.running > 0 ? cpu / result.running : 0;
            result.peakKb = StatusField(station.Pid(), "VmHWM").value_or(0);
            result.threads = StatusField(station.Pid(), "Threads").value_or(0);
            result.finished = true;
        }
    }
    if (!station.Stop()) std::fprintf(stderr, "the station did not end cleanly after SIGTERM\n");
    for (auto& simulator : lines) simulator->Stop();
    fs::remove_all(folder);
    return result;
}

const char* Verdict(bool met) { return met ? "met" : "MISSED"; }

}  // namespace

int main(int argc, char** argv) {
    const int baud = argc > 1 ? std::atoi(argv[1]) : 9600;
    const int count = argc > 2 ? std::atoi(argv[2]) : kDefaultLines;
    try {
        sim::Validate({.baud = baud, .parity = 'N', .stopBits = 2});
    } catch (const std::exception&) {
        std::fprintf(stderr, "usage: orbi3-station-bench [BAUD (9600, 115200, ...) [LINES]]\n");
        return 2;
    }
    if (count < 1 || count > 500) {
        std::fprintf(stderr, "usage: orbi3-station-bench [BAUD [LINES (1..500)]]\n");
        return 2;
    }
    const fs::path folder = fs::temp_directory_path() / "orbi3-station-bench";
    std::printf(
        "orbi3-station run, network lines to the simulator on loopback, %d 8N2, one "
        "device each, read once from an empty folder\n",
        baud);

    const std::optional<RunResult> one = RunLines(1, baud, folder / "one");
    if (!one || !one->finished) {
        std::fprintf(stderr, "one line: the station did not tell the device's outcome\n");
        return 1;
    }
    std::printf(
        "  1 line:   %.2f s from the spawn, %.2f s running (the read itself %.1f s), "
        "read %d of 1\n",
        one->wall, one->running, one->slowestRead, one->read);
    const std::optional<RunResult> all = RunLines(count, baud, folder / "all");
    if (!all || !all->finished) {
        std::fprintf(stderr, "%d lines: the station did not tell every device's outcome\n", count);
        return 1;
    }
    std::printf(
        "  %d lines: %.2f s from the spawn, %.2f s running (the slowest read %.1f s), "
        "read %d of %d, %ld threads\n",
        count, all->wall, all->running, all->slowestRead, all->read, count, all->threads);
    if (!all->firstFailure.empty()) std::printf("    not read: %s\n", all->firstFailure.c_str());

    const double ratio = all->wall / one->wall;
    const double peakMb = static_cast<double>(all->peakKb) / 1024.0;
    std::printf("  all %d lines against one line alone: %.3f x (target at most %.1f x): %s\n",
                count, ratio, kWallTarget, Verdict(ratio <= kWallTarget));
    std::printf(
        "  station CPU over the reading: %.2f %% of one core (target at most %.0f %%): "
        "%s\n",
        all->cpuShare * 100, kCpuTarget * 100, Verdict(all->cpuShare <= kCpuTarget));
    std::printf("  station peak memory (VmHWM): %.1f MB (target under %.0f MB): %s\n", peakMb,
                kMemoryTargetMb, Verdict(peakMb < kMemoryTargetMb));
    std::printf("  one line alone: CPU %.2f %% of one core, peak memory %.1f MB\n",
                one->cpuShare * 100, static_cast<double>(one->peakKb) / 1024.0);
    return 0;
}
