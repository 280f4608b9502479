// The serial port component on POSIX: the device opened and set up by
// QSerialPort, claimed with an advisory lock and raw input, and every
// transfer on the descriptor itself, so that each failure keeps its errno.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <termios.h>
#include <unistd.h>

#include <QSerialPort>
#include <QSocketNotifier>
#include <algorithm>
#include <cerrno>
#include <chrono>

#include "serial/comport.h"
#include "serial/comport_platform.h"

using comport::kClosedText;
using comport::RemainingMs;
using comport::SteadyClock;
using std::chrono::milliseconds;

struct TComPort::Impl {
    QSerialPort port;
    // The descriptor QSerialPort opened, while it is open.
    int fd = -1;
};

namespace {

// The line has nothing for us yet, or no room yet: a wait like any other.
// EAGAIN comes when another process that also holds the line has set it to
// block for a byte and took the byte first.
bool IsNotYet(int error) { return error == EAGAIN || error == EWOULDBLOCK || error == EINTR; }

enum class LineState { Ready, Quiet, HungUp };

// Waits up to `timeoutMs` for the line to become ready for `events`
// (POLLIN, POLLOUT). Raises, naming `step`, when the wait itself fails.
LineState WaitForLine(int fd, short events, int timeoutMs, const std::string& step) {
    pollfd line{fd, events, 0};
    const int ready = ::poll(&line, 1, timeoutMs);
    if (ready < 0) {
        if (errno == EINTR) return LineState::Ready;
        throw EComPort(step, errno);
    }
    if (ready == 0) return LineState::Quiet;
    if ((line.revents & POLLNVAL) != 0) throw EComPort(step, EBADF);
    // A hung-up line stays "ready" for good; the caller must not wait on it
    // again once it has taken what was left.
    if ((line.revents & (POLLHUP | POLLERR)) != 0) return LineState::HungUp;
    return LineState::Ready;
}

// Why QSerialPort::open failed, as a system error number. A failed system
// call leaves its errno behind. QSerialPort refuses a port whose lock file
// another program holds before it calls anything on the device, so errno
// then says nothing: that port is busy. Where no number is left at all,
// the likeliest one for QSerialPort's own error stands in.
int OpenFailureCode(QSerialPort::SerialPortError error, int savedErrno) {
    switch (error) {
        case QSerialPort::PermissionError:
            if (savedErrno == EACCES || savedErrno == EPERM || savedErrno == EBUSY ||
                savedErrno == EROFS) {
                return savedErrno;
            }
            return EBUSY;
        case QSerialPort::DeviceNotFoundError:
            return savedErrno != 0 ? savedErrno : ENOENT;
        default:
            return savedErrno != 0 ? savedErrno : EIO;
    }
}

int ClaimOpenedPort(QSerialPort& port, const std::string& step) {
    const int fd = static_cast<int>(port.handle());

    // The lock file and TIOCEXCL that QSerialPort uses do not stop a second
    // open by root or by this same process; an advisory lock on the device
    // does, for every program that plays by the same rule.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Held by another: told as the kernel tells a port held exclusively.
        const int error = errno == EWOULDBLOCK ? EBUSY : errno;
        port.close();
        port.clearError();
        throw EComPort(step, error);
    }

    // The line is read as it comes: no parity test on received bytes.
    termios tio{};
    if (::tcgetattr(fd, &tio) == 0) {
        tio.c_iflag &= ~static_cast<tcflag_t>(INPCK | PARMRK | ISTRIP);
        tio.c_iflag |= IGNBRK;
        ::tcsetattr(fd, TCSANOW, &tio);
    }
    return fd;
}

QSerialPort::Parity ToQt(TParityBits bits) {
    switch (bits) {
        case prOdd:
            return QSerialPort::OddParity;
        case prEven:
            return QSerialPort::EvenParity;
        case prNone:
            break;
    }
    return QSerialPort::NoParity;
}

// QSerialPort watches its descriptor from the event loop and reads what
// arrives into a buffer of its own. This component reads the descriptor
// itself, so the watch only does harm: on a line that has hung up it fires
// on every turn of the event loop, which keeps a core busy for as long as
// the window stays open. Nothing here asks QSerialPort to read, so once
// switched off the watch stays off.
void StopEventLoopWatch(QSerialPort& port) {
    for (QSocketNotifier* notifier : port.findChildren<QSocketNotifier*>()) {
        notifier->setEnabled(false);
    }
}

}  // namespace

TComPort::TComPort() : impl_(std::make_unique<Impl>()) {}

TComPort::~TComPort() {
    try {
        Close();
    } catch (const Exception&) {
        // Nothing can be reported from a destructor; the descriptor is
        // released by then in any case.
    }
}

bool TComPort::Connected() const { return impl_->port.isOpen(); }

void TComPort::Open() {
    QSerialPort& port = impl_->port;
    if (port.isOpen()) return;
    const std::string step = "Открытие порта " + Port;

    port.setPortName(QString::fromStdString(Port));
    port.setBaudRate(BaudRateValue(BaudRate));
    port.setDataBits(QSerialPort::Data8);
    port.setParity(ToQt(Parity.Bits));
    port.setStopBits(StopBits == sbTwoStopBits ? QSerialPort::TwoStop : QSerialPort::OneStop);
    port.setFlowControl(QSerialPort::NoFlowControl);
    errno = 0;
    if (!port.open(QIODevice::ReadWrite)) {
        const int error = OpenFailureCode(port.error(), errno);
        port.clearError();
        throw EComPort(step, error);
    }
    const int fd = ClaimOpenedPort(port, step);

    // A line without modem control (a pseudo-terminal, some adapters) refuses
    // these; the port works all the same.
    port.setDataTerminalReady(false);
    port.setRequestToSend(false);
    port.clearError();
    StopEventLoopWatch(port);
    impl_->fd = fd;
}

void TComPort::Close() {
    QSerialPort& port = impl_->port;
    if (!port.isOpen()) return;
    // Bytes not yet sent are dropped rather than waited for.
    const int error = ::tcflush(impl_->fd, TCOFLUSH) == 0 ? 0 : errno;
    impl_->fd = -1;
    port.close();
    port.clearError();
    if (error != 0) throw EComPort("Закрытие порта " + Port, error);
}

void TComPort::ClearBuffer(bool input, bool output) {
    const std::string step = "Очистка буферов порта " + Port;
    if (!Connected()) throw EComPort(step, kClosedText);
    if (!input && !output) return;
    const int queue = input && output ? TCIOFLUSH : input ? TCIFLUSH : TCOFLUSH;
    if (::tcflush(impl_->fd, queue) != 0) throw EComPort(step, errno);
}

int TComPort::Write(const void* buffer, int n) {
    const std::string step = "Запись в порт " + Port;
    if (!Connected()) throw EComPort(step, kClosedText);
    if (n <= 0) return 0;
    const char* in = static_cast<const char*>(buffer);
    const auto deadline = WriteDeadline(n);
    int written = 0;
    for (;;) {
        const ssize_t put = ::write(impl_->fd, in + written, static_cast<std::size_t>(n - written));
        if (put > 0) {
            written += static_cast<int>(put);
        } else if (put < 0 && !IsNotYet(errno)) {
            throw EComPort(step, errno);
        }
        if (written >= n) break;
        const int left = RemainingMs(deadline);
        if (left == 0) break;
        if (WaitForLine(impl_->fd, POLLOUT, left, step) == LineState::HungUp)
            throw EComPort(step, EIO);
    }
    return written;
}

int TComPort::Read(void* buffer, int n) {
    const std::string step = "Чтение из порта " + Port;
    if (!Connected()) throw EComPort(step, kClosedText);
    if (n <= 0) return 0;
    char* out = static_cast<char*>(buffer);
    const auto totalDeadline = ReadDeadline(n);
    SteadyClock::time_point intervalDeadline = SteadyClock::time_point::max();
    int got = 0;
    bool hungUp = false;
    for (;;) {
        // With the line set to return at once, "nothing yet" reads 0 bytes,
        // or fails with EAGAIN when another holder of the line set it to
        // wait for a byte; only a hung-up line also reads 0 after the wait
        // said it was ready.
        const ssize_t taken = ::read(impl_->fd, out + got, static_cast<std::size_t>(n - got));
        if (taken > 0) {
            got += static_cast<int>(taken);
            intervalDeadline = SteadyClock::now() + milliseconds(Timeouts.ReadInterval);
        } else if (taken < 0 && !IsNotYet(errno)) {
            throw EComPort(step, errno);
        } else if (hungUp) {
            throw EComPort(step, EIO);
        }
        if (got >= n) break;
        const auto deadline = std::min(totalDeadline, intervalDeadline);
        const int wait = RemainingMs(deadline);
        if (wait == 0) break;

        hungUp = WaitForLine(impl_->fd, POLLIN, SleepForMissing(n - got, deadline, wait), step) ==
                 LineState::HungUp;
    }
    return got;
}
