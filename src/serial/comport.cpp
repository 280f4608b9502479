#include "serial/comport.h"

#include <fcntl.h>
#include <sys/file.h>
#include <termios.h>
#include <unistd.h>

#include <QSerialPort>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace {

using SteadyClock = std::chrono::steady_clock;
using std::chrono::milliseconds;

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

std::string SystemError(const QSerialPort& port) { return port.errorString().toStdString(); }

std::string ErrnoText(int error) { return std::strerror(error); }

int RemainingMs(SteadyClock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<milliseconds>(deadline - SteadyClock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

int BaudRateValue(TBaudRate rate) {
    static constexpr int kValues[] = {110,   300,   600,   1200,  2400,  4800,  9600,
                                      14400, 19200, 38400, 56000, 57600, 115200};
    const auto index = static_cast<std::size_t>(rate);
    return index < std::size(kValues) ? kValues[index] : 9600;
}

EComPort::EComPort(const std::string& step, const std::string& systemError)
    : Exception(step + ": " + systemError), step_(step), systemError_(systemError) {}

struct TComPort::Impl {
    QSerialPort port;
};

TComPort::TComPort() : impl_(std::make_unique<Impl>()) {}

TComPort::~TComPort() {
    try {
        Close();
    } catch (const Exception&) {
        // Nothing can be reported from a destructor; the descriptor is
        // released by QSerialPort in any case.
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
    if (!port.open(QIODevice::ReadWrite)) {
        const std::string error = SystemError(port);
        port.clearError();
        throw EComPort(step, error);
    }

    // The lock file and TIOCEXCL that QSerialPort uses do not stop a second
    // open by root or by this same process; an advisory lock on the device
    // does, for every program that plays by the same rule.
    const int fd = static_cast<int>(port.handle());
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        port.close();
        port.clearError();
        throw EComPort(step,
                       error == EWOULDBLOCK ? "порт занят другой программой" : ErrnoText(error));
    }

    // The line is read as it comes: no parity test on received bytes.
    termios tio{};
    if (::tcgetattr(fd, &tio) == 0) {
        tio.c_iflag &= ~static_cast<tcflag_t>(INPCK | PARMRK | ISTRIP);
        tio.c_iflag |= IGNBRK;
        ::tcsetattr(fd, TCSANOW, &tio);
    }

    // A line without modem control (a pseudo-terminal, some adapters) refuses
    // these; the port works all the same.
    port.setDataTerminalReady(false);
    port.setRequestToSend(false);
    port.clearError();
}

void TComPort::Close() {
    QSerialPort& port = impl_->port;
    if (!port.isOpen()) return;
    port.clear(QSerialPort::Output);
    port.close();
    const bool failed = port.error() != QSerialPort::NoError;
    const std::string error = SystemError(port);
    port.clearError();
    if (failed) throw EComPort("Закрытие порта " + Port, error);
}

void TComPort::ClearBuffer(bool input, bool output) {
    QSerialPort& port = impl_->port;
    if (!port.isOpen()) throw EComPort("Очистка буферов порта " + Port, "порт закрыт");
    QSerialPort::Directions directions;
    if (input) directions |= QSerialPort::Input;
    if (output) directions |= QSerialPort::Output;
    if (!directions) return;
    if (!port.clear(directions) || port.error() == QSerialPort::ResourceError) {
        const std::string error = SystemError(port);
        port.clearError();
        throw EComPort("Очистка буферов порта " + Port, error);
    }
}

int TComPort::Write(const void* buffer, int n) {
    QSerialPort& port = impl_->port;
    const std::string step = "Запись в порт " + Port;
    if (!port.isOpen()) throw EComPort(step, "порт закрыт");
    if (n <= 0) return 0;
    const auto deadline = SteadyClock::now() +
                          milliseconds(Timeouts.WriteTotalMultiplier * static_cast<long long>(n) +
                                       Timeouts.WriteTotalConstant);
    if (port.write(static_cast<const char*>(buffer), n) < 0) {
        const std::string error = SystemError(port);
        port.clearError();
        throw EComPort(step, error);
    }
    while (port.bytesToWrite() > 0) {
        const int left = RemainingMs(deadline);
        if (left == 0) break;
        if (!port.waitForBytesWritten(left)) {
            if (port.error() == QSerialPort::TimeoutError) {
                port.clearError();
                continue;
            }
            const std::string error = SystemError(port);
            port.clearError();
            throw EComPort(step, error);
        }
    }
    return n - static_cast<int>(port.bytesToWrite());
}

std::chrono::nanoseconds TComPort::ByteTime() const {
    // Start bit, eight data bits, the parity bit if any, the stop bits.
    const int bits = 1 + 8 + (Parity.Bits == prNone ? 0 : 1) + (StopBits == sbTwoStopBits ? 2 : 1);
    return std::chrono::nanoseconds(1'000'000'000LL * bits / BaudRateValue(BaudRate));
}

int TComPort::Read(void* buffer, int n) {
    QSerialPort& port = impl_->port;
    const std::string step = "Чтение из порта " + Port;
    if (!port.isOpen()) throw EComPort(step, "порт закрыт");
    if (n <= 0) return 0;
    char* out = static_cast<char*>(buffer);
    const auto totalDeadline =
        SteadyClock::now() + milliseconds(Timeouts.ReadTotalMultiplier * static_cast<long long>(n) +
                                          Timeouts.ReadTotalConstant);
    SteadyClock::time_point intervalDeadline = SteadyClock::time_point::max();
    int got = 0;
    for (;;) {
        const qint64 taken = port.read(out + got, n - got);
        if (taken < 0) {
            const std::string error = SystemError(port);
            port.clearError();
            throw EComPort(step, error);
        }
        if (taken > 0) {
            got += static_cast<int>(taken);
            intervalDeadline = SteadyClock::now() + milliseconds(Timeouts.ReadInterval);
        }
        if (got >= n) break;
        const auto deadline = std::min(totalDeadline, intervalDeadline);
        const int wait = RemainingMs(deadline);
        if (wait == 0) break;

        // The missing bytes cannot come faster than the line carries them:
        // sleep through most of that time instead of waking for each byte.
        // The cap keeps the interval rule within a few milliseconds.
        const auto now = SteadyClock::now();
        const auto expected = std::min<SteadyClock::duration>(ByteTime() * (n - got - 1),
                                                              std::chrono::milliseconds(10));
        const auto until = std::min(now + expected, deadline);
        const bool sleep = until - now >= std::chrono::microseconds(500);
        if (sleep) std::this_thread::sleep_until(until);
        if (!port.waitForReadyRead(sleep ? 0 : wait)) {
            if (port.error() == QSerialPort::TimeoutError || port.error() == QSerialPort::NoError) {
                port.clearError();
                continue;
            }
            const std::string error = SystemError(port);
            port.clearError();
            throw EComPort(step, error);
        }
    }
    return got;
}
