#include "sim/simulator.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <stdexcept>

#include "platform/baud_rates.h"

namespace sim {

using SteadyClock = std::chrono::steady_clock;
using std::chrono::nanoseconds;

void Validate(const LineSettings& line) {
    if (!IsBaudRate(line.baud)) {
        throw std::invalid_argument("baud rate must be one of " + BaudRateList(", ", " or "));
    }
    if (line.parity != 'N' && line.parity != 'O' && line.parity != 'E') {
        throw std::invalid_argument("parity must be N, O or E");
    }
    if (line.stopBits != 1 && line.stopBits != 2) {
        throw std::invalid_argument("stop bits must be 1 or 2");
    }
}

int BitsPerByte(const LineSettings& line) {
    return 1 + 8 + (line.parity == 'N' ? 0 : 1) + line.stopBits;
}

nanoseconds ByteTime(const LineSettings& line) {
    return nanoseconds(1'000'000'000LL * BitsPerByte(line) / line.baud);
}

nanoseconds WireTime(const LineSettings& line, int bytes) {
    return nanoseconds(1'000'000'000LL * BitsPerByte(line) * bytes / line.baud);
}

nanoseconds FrameSilence(const LineSettings& line) {
    return std::max<nanoseconds>(ByteTime(line) * 7 / 2, std::chrono::microseconds(1750));
}

namespace {

std::string ErrnoText(const std::string& step) { return step + ": " + std::strerror(errno); }

void CloseFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// The termios speed of a rate; B0 for 14400 and 56000, which termios
// has no constant for.
speed_t SpeedOf(int baud) {
    switch (baud) {
        case 110:
            return B110;
        case 300:
            return B300;
        case 600:
            return B600;
        case 1200:
            return B1200;
        case 2400:
            return B2400;
        case 4800:
            return B4800;
        case 9600:
            return B9600;
        case 19200:
            return B19200;
        case 38400:
            return B38400;
        case 57600:
            return B57600;
        case 115200:
            return B115200;
        default:
            return B0;
    }
}

// Raw 8-bit line with the given framing; on a pseudo-terminal the speed is
// only stored, on a real port the hardware uses it.
void SetLine(int fd, const LineSettings& line, bool realPort) {
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0) throw std::runtime_error(ErrnoText("tcgetattr"));
    ::cfmakeraw(&tio);
    tio.c_cflag |= CLOCAL | CREAD;
    tio.c_cflag &= ~static_cast<tcflag_t>(PARENB | PARODD | CSTOPB | CRTSCTS);
    if (line.parity != 'N') tio.c_cflag |= PARENB;
    if (line.parity == 'O') tio.c_cflag |= PARODD;
    if (line.stopBits == 2) tio.c_cflag |= CSTOPB;
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    if (realPort) {
        const speed_t speed = SpeedOf(line.baud);
        if (speed == B0) {
            throw std::runtime_error("baud rate " + std::to_string(line.baud) +
                                     " is not supported on a serial port");
        }
        ::cfsetispeed(&tio, speed);
        ::cfsetospeed(&tio, speed);
    }
    if (::tcsetattr(fd, TCSANOW, &tio) != 0) throw std::runtime_error(ErrnoText("tcsetattr"));
}

}  // namespace

struct Simulator::Impl {
    explicit Impl(Bus& b, const LineSettings& l) : bus(b), line(l), baseLine(l) {}

    Bus& bus;
    mutable std::mutex mutex;  // guards line, baseLine, lineChanged, path
    LineSettings line;
    LineSettings baseLine;  // what each network connection starts with
    bool lineChanged = false;
    std::string path;

    bool paced = true;  // a pty or the network: the simulator plays the wire's pace itself
    int lineFd = -1;    // pty master, serial device or network client (-1: none yet)
    int slaveFd = -1;   // held open so that the master never sees a hang-up
    int wake[2] = {-1, -1};
    std::thread thread;
    std::atomic<bool> stop{false};
    std::atomic<int> repliesSent{0};
    bool hungUp = false;  // the line was closed by a HangUp fault

    FrameAssembler assembler;
    SteadyClock::time_point lineFreeAt{};  // when our last reply has left the wire

    // The network (StartNetwork); the rest is each connection's own.
    std::unique_ptr<Listener> listener;
    NetOptions net;
    NetFaultTable netFaults;
    std::optional<ComPortServer> comPort;  // RFC 2217
    bool hanging = false;                  // NetFault::Hang: nothing more is sent
    bool replyDropped = false;             // the reply being sent goes no further
    std::atomic<int> connections{0};
    std::atomic<int> lastReplyWrites{0};

    template <typename OpenLine>
    void Start(OpenLine openLine);
    void Run();
    LineSettings CurrentLine(bool* changed);
    LineSettings Line() const {
        std::lock_guard lock(mutex);
        return line;
    }
    // Waits until `deadline`, reading what the master writes meanwhile.
    // False when asked to stop.
    bool WaitUntil(SteadyClock::time_point deadline, bool returnOnInput);
    void ReadInput();
    void Serve(const FrameAssembler::Frame& frame, const LineSettings& line);
    void HangUp();
    bool WriteAll(const std::uint8_t* bytes, std::size_t count);
    // Line data, escaped over RFC 2217; a network client that is gone is
    // let go.
    bool Send(const std::uint8_t* bytes, std::size_t count);
    void AcceptClient();
    void DropClient(NetFault how = NetFault::Close);
    void TakeNetworkInput(std::span<const std::uint8_t> bytes);
    std::optional<NetFault> NetFaultFor(const std::vector<std::uint8_t>& frame);
    void CloseAll() {
        CloseFd(lineFd);
        CloseFd(slaveFd);
        CloseFd(wake[0]);
        CloseFd(wake[1]);
        listener.reset();
        comPort.reset();
    }
};

LineSettings Simulator::Impl::CurrentLine(bool* changed) {
    std::lock_guard lock(mutex);
    *changed = lineChanged;
    lineChanged = false;
    return line;
}

void Simulator::Impl::ReadInput() {
    std::uint8_t buffer[1024];
    while (lineFd >= 0) {
        const ssize_t n = ::read(lineFd, buffer, sizeof buffer);
        if (n > 0) {
            const std::span bytes(buffer, static_cast<std::size_t>(n));
            if (listener) {
                TakeNetworkInput(bytes);
            } else {
                assembler.Push(bytes, SteadyClock::now());
            }
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // The client closed or reset its connection.
        if (listener && (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))) DropClient();
        // EAGAIN: all read. EIO: no client has the pty open (cannot happen
        // while slaveFd is held, but is harmless).
        return;
    }
}

void Simulator::Impl::TakeNetworkInput(std::span<const std::uint8_t> bytes) {
    if (hanging) return;  // a server that has stopped takes nothing in either
    if (!comPort) {
        assembler.Push(bytes, SteadyClock::now());
        return;
    }
    ComPortServer::Input input;
    comPort->Take(bytes, input);
    // The bytes still meant for the line are dropped before the new ones
    // come; what the line has sent (the reply under way) goes no further.
    if (input.purgeTransmit) assembler = FrameAssembler{};
    if (input.purgeReceived) replyDropped = true;
    assembler.Push(input.data, SteadyClock::now());
    if (input.lineChanged) {
        std::lock_guard lock(mutex);
        line = comPort->Line();
    }
    if (!input.answer.empty() && !WriteAll(input.answer.data(), input.answer.size())) {
        DropClient();
    }
}

void Simulator::Impl::AcceptClient() {
    const int fd = listener->Accept();
    if (fd < 0) return;
    DropClient();
    lineFd = fd;
    ++connections;
    assembler = FrameAssembler{};
    lineFreeAt = {};
    hanging = false;
    LineSettings start;
    {
        std::lock_guard lock(mutex);
        line = baseLine;
        start = line;
    }
    if (net.protocol == NetProtocol::Rfc2217) comPort.emplace(start, net.refused);
    if (net.staleBytes > 0) {
        // A reply that came too late for a client before: the device's
        // last block, as from the lowest device on the bus.
        for (int address = 1; address <= 31; ++address) {
            const Device* device = bus.Find(address);
            if (device == nullptr) continue;
            std::vector<std::uint8_t> stale =
                BlockReplyFrame(address, device->GetArchive(), kBlockCount);
            stale.resize(
                std::min<std::size_t>(stale.size(), static_cast<std::size_t>(net.staleBytes)));
            Send(stale.data(), stale.size());
            break;
        }
    }
}

void Simulator::Impl::DropClient(NetFault how) {
    if (lineFd < 0) return;
    if (how == NetFault::Reset) {
        // No lingering: close sends a reset instead of the orderly end.
        const linger now{1, 0};
        ::setsockopt(lineFd, SOL_SOCKET, SO_LINGER, &now, sizeof now);
    }
    CloseFd(lineFd);
    comPort.reset();
    assembler = FrameAssembler{};
    replyDropped = true;
    hanging = false;
}

std::optional<NetFault> Simulator::Impl::NetFaultFor(const std::vector<std::uint8_t>& frame) {
    const int address = frame[0];
    if (address == 0 || bus.Find(address) == nullptr) return std::nullopt;
    std::optional<int> block;
    if (frame.size() == kBlockRequestLength && frame[1] == kFunctionBlock && frame[2] == 0 &&
        frame[3] >= 1 && frame[3] <= kBlockCount) {
        block = frame[3];
    }
    return netFaults.Choose(address, block);
}

bool Simulator::Impl::WaitUntil(SteadyClock::time_point deadline, bool returnOnInput) {
    for (;;) {
        if (stop.load()) return false;
        const auto now = SteadyClock::now();
        if (now >= deadline) return true;
        const auto left = std::chrono::duration_cast<nanoseconds>(deadline - now);
        const timespec timeout{static_cast<time_t>(left.count() / 1'000'000'000),
                               static_cast<long>(left.count() % 1'000'000'000)};
        // The wake-up pipe, the line (until a network client comes, none),
        // the listening socket.
        pollfd fds[3] = {{wake[0], POLLIN, 0}, {lineFd, POLLIN, 0}, {-1, POLLIN, 0}};
        if (listener) fds[2].fd = listener->Fd();
        const int ready = ::ppoll(fds, 3, &timeout, nullptr);
        if (ready < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (fds[0].revents != 0) return false;
        if (fds[2].revents & POLLIN) {
            // The client before is let go, with what it has sent.
            AcceptClient();
            if (returnOnInput) return true;
            continue;
        }
        if (fds[1].revents & POLLIN || (listener && fds[1].revents & (POLLHUP | POLLERR))) {
            ReadInput();
            if (returnOnInput) return true;
        } else if (fds[1].revents & (POLLHUP | POLLERR)) {
            // Nothing to read until a client comes; do not spin on it.
            const timespec pause{0, 10'000'000};
            pollfd wakeOnly{wake[0], POLLIN, 0};
            if (::ppoll(&wakeOnly, 1, &pause, nullptr) > 0) return false;
            if (returnOnInput) return true;
        }
    }
}

bool Simulator::Impl::WriteAll(const std::uint8_t* bytes, std::size_t count) {
    while (count > 0) {
        if (lineFd < 0) return false;
        // A client gone is an error to return, not a SIGPIPE.
        const ssize_t n =
            listener ? ::send(lineFd, bytes, count, MSG_NOSIGNAL) : ::write(lineFd, bytes, count);
        if (n > 0) {
            bytes += n;
            count -= static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // The client does not read: wait for room, but stay stoppable,
            // and let a network client that does not read go for a new one.
            pollfd fds[3] = {{wake[0], POLLIN, 0}, {lineFd, POLLOUT, 0}, {-1, POLLIN, 0}};
            if (listener) fds[2].fd = listener->Fd();
            if (::poll(fds, 3, 50) > 0 && (fds[0].revents != 0 || fds[2].revents != 0)) {
                return false;
            }
            if (stop.load()) return false;
            continue;
        }
        return false;  // the line is gone; the reply is lost as on a cut wire
    }
    return true;
}

// Closes both ends that the simulator holds, as a pulled cable leaves the
// master's side: its reads and writes fail from now on. Nothing more is
// served until Stop().
void Simulator::Impl::HangUp() {
    CloseFd(lineFd);
    CloseFd(slaveFd);
    hungUp = true;
}

bool Simulator::Impl::Send(const std::uint8_t* bytes, std::size_t count) {
    bool sent = false;
    if (comPort) {
        std::vector<std::uint8_t> escaped;
        ComPortServer::Escape(std::span(bytes, count), escaped);
        sent = WriteAll(escaped.data(), escaped.size());
    } else {
        sent = WriteAll(bytes, count);
    }
    if (!sent && listener && !stop.load()) DropClient();
    return sent;
}

void Simulator::Impl::Serve(const FrameAssembler::Frame& frame, const LineSettings& line) {
    const Reply reply = bus.Answer(frame.bytes);
    if (reply.hangUp) {
        HangUp();
        return;
    }
    bool bytePerSegment = false;
    if (listener) {
        const std::optional<NetFault> fault = NetFaultFor(frame.bytes);
        if (fault == NetFault::Close || fault == NetFault::Reset) {
            DropClient(*fault);
            return;
        }
        if (fault == NetFault::Hang) hanging = true;
        bytePerSegment = fault == NetFault::BytePerSegment;
    }
    if (reply.bytes.empty() || hanging) return;
    replyDropped = false;

    const nanoseconds byteTime = paced ? ByteTime(line) : nanoseconds(0);
    // The request takes its own wire time to arrive, and the device cannot
    // talk over its previous reply.
    auto start = paced ? frame.arrived + WireTime(line, static_cast<int>(frame.bytes.size()))
                       : SteadyClock::now();
    start = std::max(start, lineFreeAt) + reply.delay;

    const std::size_t n = reply.bytes.size();
    std::vector<SteadyClock::time_point> due(n);
    for (std::size_t i = 0; i < n; ++i) {
        const auto gaps = static_cast<long long>(i) >= reply.gapFrom
                              ? static_cast<long long>(i) - reply.gapFrom + 1
                              : 0;
        // Byte i has fully arrived after i + 1 byte times.
        due[i] = start + byteTime * static_cast<long long>(i + 1) + reply.gap * gaps;
    }
    lineFreeAt = due.back();

    // A device server sends on what the wire has brought in pieces; a
    // pty takes each byte as it comes.
    const nanoseconds piece = listener && !bytePerSegment ? nanoseconds(kNetPiece) : nanoseconds(0);
    std::size_t sent = 0;
    int writes = 0;
    while (sent < n) {
        if (replyDropped) return;
        const auto now = SteadyClock::now();
        std::size_t ready = sent;
        while (ready < n && due[ready] <= now) ++ready;
        if (ready > sent) {
            if (bytePerSegment) ready = sent + 1;
            // Counted before, so that it is right once the client has it all.
            lastReplyWrites = ++writes;
            if (!Send(reply.bytes.data() + sent, ready - sent)) return;
            sent = ready;
            continue;
        }
        // Absolute deadlines: a late wake-up never delays the bytes after it.
        if (!WaitUntil(std::min(due[sent] + piece, due.back()), false)) return;
    }
    ++repliesSent;
}

void Simulator::Impl::Run() {
    // Wake-ups within microseconds, not the default 50 us slack: at
    // 115200 baud a byte takes 95 us.
    ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    ::pthread_setname_np(::pthread_self(), "orbi3-sim-line");
    while (!stop.load()) {
        bool changed = false;
        const LineSettings current = CurrentLine(&changed);
        if (changed && !paced) {
            try {
                SetLine(lineFd, current, true);
            } catch (const std::exception&) {
                // Keep serving with the settings the port has.
            }
        }

        // Wait for input; with bytes pending, at most until the silence
        // that ends a frame of unknown length.
        const auto deadline = assembler.Empty()
                                  ? SteadyClock::now() + std::chrono::milliseconds(200)
                                  : assembler.LastArrival() + FrameSilence(current);
        if (!WaitUntil(deadline, true)) break;
        const bool silence = !assembler.Empty() &&
                             SteadyClock::now() >= assembler.LastArrival() + FrameSilence(current);
        // An RFC 2217 client may have set the line in the same piece as
        // its request.
        const LineSettings serving = Line();
        while (auto frame = assembler.Next(silence)) {
            Serve(*frame, serving);
            if (stop.load() || hungUp) break;
        }
        if (hungUp) break;
    }
}

Simulator::Simulator(LineSettings line) {
    Validate(line);
    impl_ = std::make_unique<Impl>(bus_, line);
}

Simulator::~Simulator() { Stop(); }

// Opens the line with `openLine`, which returns the path a client opens,
// then the wake-up pipe, and starts serving; whatever was opened is closed
// again when a step fails.
template <typename OpenLine>
void Simulator::Impl::Start(OpenLine openLine) {
    if (thread.joinable()) throw std::logic_error("the simulator is already running");
    try {
        std::string opened = openLine();
        if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error(ErrnoText("pipe"));
        std::lock_guard lock(mutex);
        path = std::move(opened);
        // The line has just been set up with the current settings.
        lineChanged = false;
    } catch (...) {
        CloseAll();
        throw;
    }
    stop = false;
    hungUp = false;
    repliesSent = 0;
    thread = std::thread([this] { Run(); });
}

void Simulator::StartPty() {
    Impl& d = *impl_;
    d.Start([this, &d] {
        d.lineFd = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (d.lineFd < 0) throw std::runtime_error(ErrnoText("posix_openpt"));
        if (::grantpt(d.lineFd) != 0) throw std::runtime_error(ErrnoText("grantpt"));
        if (::unlockpt(d.lineFd) != 0) throw std::runtime_error(ErrnoText("unlockpt"));
        char name[256];
        if (::ptsname_r(d.lineFd, name, sizeof name) != 0) {
            throw std::runtime_error(ErrnoText("ptsname"));
        }
        // Holding the slave open keeps the master from reading EIO whenever
        // the client closes its end. No lock is taken on it: the client
        // locks it.
        d.slaveFd = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (d.slaveFd < 0) throw std::runtime_error(ErrnoText(std::string("open ") + name));
        SetLine(d.slaveFd, Line(), false);  // no echo before the client sets its own mode
        if (::fcntl(d.lineFd, F_SETFL, ::fcntl(d.lineFd, F_GETFL) | O_NONBLOCK) != 0) {
            throw std::runtime_error(ErrnoText("fcntl"));
        }
        d.paced = true;
        return std::string(name);
    });
}

void Simulator::StartPort(const std::string& path) {
    Impl& d = *impl_;
    d.Start([this, &d, &path] {
        d.lineFd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (d.lineFd < 0) throw std::runtime_error(ErrnoText("open " + path));
        if (!::isatty(d.lineFd)) throw std::runtime_error(path + " is not a serial device");
        if (::flock(d.lineFd, LOCK_EX | LOCK_NB) != 0) {
            throw std::runtime_error(path + " is in use by another program");
        }
        SetLine(d.lineFd, Line(), true);
        ::tcflush(d.lineFd, TCIOFLUSH);
        d.paced = false;
        return path;
    });
}

void Simulator::StartNetwork(const NetOptions& options) {
    Impl& d = *impl_;
    d.Start([&d, &options] {
        d.listener = std::make_unique<Listener>(options.address);
        d.net = options;
        d.netFaults = NetFaultTable(options.faults);
        d.paced = true;
        return NetUrl(options.protocol, d.listener->Bound());
    });
}

void Simulator::Stop() {
    if (!impl_) return;
    Impl& d = *impl_;
    if (d.thread.joinable()) {
        d.stop = true;
        const std::uint8_t byte = 1;
        [[maybe_unused]] const ssize_t n = ::write(d.wake[1], &byte, 1);
        d.thread.join();
    }
    d.CloseAll();
    d.assembler = FrameAssembler{};
    d.lineFreeAt = {};
    d.hanging = false;
    d.connections = 0;
}

bool Simulator::Running() const { return impl_->thread.joinable(); }

int Simulator::RepliesSent() const { return impl_->repliesSent.load(); }

int Simulator::Connections() const { return impl_->connections.load(); }

int Simulator::LastReplyWrites() const { return impl_->lastReplyWrites.load(); }

std::string Simulator::PortPath() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->path;
}

void Simulator::SetLineSettings(const LineSettings& line) {
    Validate(line);
    std::lock_guard lock(impl_->mutex);
    impl_->line = line;
    impl_->baseLine = line;
    impl_->lineChanged = true;
}

LineSettings Simulator::Line() const { return impl_->Line(); }

}  // namespace sim
