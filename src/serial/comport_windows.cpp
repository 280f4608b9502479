// The serial port component on Windows. QSerialPort opens the device with
// CreateFile and no sharing, which no second open passes, ours or another
// program's, and sets it to binary mode without parity checking: nothing
// is left to claim. Its handle is opened for overlapped I/O, so transfers go
// through QSerialPort itself, waiting synchronously.
#include <QSerialPort>
#include <algorithm>
#include <cerrno>
#include <chrono>

#include "serial/comport.h"
#include "serial/comport_platform.h"

using comport::kClosedText;
using comport::RemainingMs;
using comport::SteadyClock;
using std::chrono::milliseconds;

namespace {

// QSerialPort's error as the system error number the texts are kept for.
int ErrorCodeOf(QSerialPort::SerialPortError error) {
    switch (error) {
        case QSerialPort::DeviceNotFoundError:
            return ENOENT;
        case QSerialPort::PermissionError:
            return EBUSY;
        case QSerialPort::OpenError:
            return EBUSY;
        case QSerialPort::NotOpenError:
            return EBADF;
        case QSerialPort::UnsupportedOperationError:
            return EINVAL;
        default:
            return EIO;
    }
}

// Raises the port's pending error, naming `step`.
[[noreturn]] void RaisePortError(QSerialPort& port, const std::string& step) {
    const int error = ErrorCodeOf(port.error());
    port.clearError();
    throw EComPort(step, error);
}

}  // namespace

namespace comport {

// A port held by another program is refused with ERROR_ACCESS_DENIED, which
// QSerialPort reports as a permission error: that port is busy.
int OpenFailureCode(QSerialPort::SerialPortError error, int) { return ErrorCodeOf(error); }

int ClaimOpenedPort(QSerialPort&, const std::string&) { return -1; }

}  // namespace comport

void TComPort::Close() {
    QSerialPort& port = impl_->port;
    if (!port.isOpen()) return;
    // Bytes not yet sent are dropped rather than waited for.
    port.clear(QSerialPort::Output);
    port.close();
    const bool failed = port.error() != QSerialPort::NoError;
    const int error = ErrorCodeOf(port.error());
    port.clearError();
    if (failed) throw EComPort("Закрытие порта " + Port, error);
}

void TComPort::ClearBuffer(bool input, bool output) {
    QSerialPort& port = impl_->port;
    const std::string step = "Очистка буферов порта " + Port;
    if (!port.isOpen()) throw EComPort(step, kClosedText);
    QSerialPort::Directions directions;
    if (input) directions |= QSerialPort::Input;
    if (output) directions |= QSerialPort::Output;
    if (!directions) return;
    if (!port.clear(directions) || port.error() == QSerialPort::ResourceError) {
        RaisePortError(port, step);
    }
}

int TComPort::Write(const void* buffer, int n) {
    QSerialPort& port = impl_->port;
    const std::string step = "Запись в порт " + Port;
    if (!port.isOpen()) throw EComPort(step, kClosedText);
    if (n <= 0) return 0;
    const auto deadline = WriteDeadline(n);
    if (port.write(static_cast<const char*>(buffer), n) < 0) RaisePortError(port, step);
    while (port.bytesToWrite() > 0) {
        const int left = RemainingMs(deadline);
        if (left == 0) break;
        if (!port.waitForBytesWritten(left)) {
            if (port.error() == QSerialPort::TimeoutError) {
                port.clearError();
                continue;
            }
            RaisePortError(port, step);
        }
    }
    return n - static_cast<int>(port.bytesToWrite());
}

int TComPort::Read(void* buffer, int n) {
    QSerialPort& port = impl_->port;
    const std::string step = "Чтение из порта " + Port;
    if (!port.isOpen()) throw EComPort(step, kClosedText);
    if (n <= 0) return 0;
    char* out = static_cast<char*>(buffer);
    const auto totalDeadline = ReadDeadline(n);
    SteadyClock::time_point intervalDeadline = SteadyClock::time_point::max();
    int got = 0;
    for (;;) {
        const qint64 taken = port.read(out + got, n - got);
        if (taken < 0) RaisePortError(port, step);
        if (taken > 0) {
            got += static_cast<int>(taken);
            intervalDeadline = SteadyClock::now() + milliseconds(Timeouts.ReadInterval);
        }
        if (got >= n) break;
        const auto deadline = std::min(totalDeadline, intervalDeadline);
        const int wait = RemainingMs(deadline);
        if (wait == 0) break;

        if (!port.waitForReadyRead(SleepForMissing(n - got, deadline, wait))) {
            if (port.error() == QSerialPort::TimeoutError || port.error() == QSerialPort::NoError) {
                port.clearError();
                continue;
            }
            RaisePortError(port, step);
        }
    }
    return got;
}
