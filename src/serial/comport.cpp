#include "serial/comport.h"

#include <QSerialPort>
#include <QSocketNotifier>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

#include "serial/comport_platform.h"

using comport::SteadyClock;

namespace {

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

namespace comport {

int RemainingMs(SteadyClock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now())
            .count();
    return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace comport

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
        const int error = comport::OpenFailureCode(port.error(), errno);
        port.clearError();
        throw EComPort(step, error);
    }
    const int fd = comport::ClaimOpenedPort(port, step);

    // A line without modem control (a pseudo-terminal, some adapters) refuses
    // these; the port works all the same.
    port.setDataTerminalReady(false);
    port.setRequestToSend(false);
    port.clearError();
    StopEventLoopWatch(port);
    impl_->fd = fd;
}

std::chrono::nanoseconds TComPort::ByteTime() const {
    const int bits = BitsPerCharacter(Parity.Bits, StopBits);
    return std::chrono::nanoseconds(1'000'000'000LL * bits / BaudRateValue(BaudRate));
}

int TComPort::SleepForMissing(int missing, std::chrono::steady_clock::time_point deadline,
                              int waitMs) const {
    // The cap keeps the interval rule within a few milliseconds.
    const auto now = SteadyClock::now();
    const auto expected =
        std::min<SteadyClock::duration>(ByteTime() * (missing - 1), std::chrono::milliseconds(10));
    const auto until = std::min(now + expected, deadline);
    if (until - now < std::chrono::microseconds(500)) return waitMs;
    std::this_thread::sleep_until(until);
    return 0;
}

SteadyClock::time_point TComPort::ReadDeadline(int n) const {
    return SteadyClock::now() +
           std::chrono::milliseconds(Timeouts.ReadTotalMultiplier * static_cast<long long>(n) +
                                     Timeouts.ReadTotalConstant);
}

SteadyClock::time_point TComPort::WriteDeadline(int n) const {
    return SteadyClock::now() +
           std::chrono::milliseconds(Timeouts.WriteTotalMultiplier * static_cast<long long>(n) +
                                     Timeouts.WriteTotalConstant);
}
