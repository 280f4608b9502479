// The serial port component on Windows: the Win32 communications API
// alone. Its five time-outs are the component's own read and write rules,
// so ReadFile and WriteFile do all the waiting: nothing here polls or
// sleeps. The handle is opened without sharing, which no second open
// passes, ours or another program's.
#include <windows.h>

#include <string>

#include "serial/comport.h"
#include "serial/comport_platform.h"
#include "serial/device_path_windows.h"

using comport::kClosedText;

struct TComPort::Impl {
    HANDLE handle = INVALID_HANDLE_VALUE;
    // The time-outs last given to the driver; a change is passed on at the
    // next transfer.
    TComTimeouts applied;
};

namespace {

[[noreturn]] void RaiseLastError(const std::string& step) {
    throw EComPort(step, static_cast<int>(::GetLastError()));
}

BYTE ParityOf(TParityBits bits) {
    switch (bits) {
        case prOdd:
            return ODDPARITY;
        case prEven:
            return EVENPARITY;
        case prNone:
            break;
    }
    return NOPARITY;
}

COMMTIMEOUTS ToWin32(const TComTimeouts& t) {
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = static_cast<DWORD>(t.ReadInterval);
    timeouts.ReadTotalTimeoutMultiplier = static_cast<DWORD>(t.ReadTotalMultiplier);
    timeouts.ReadTotalTimeoutConstant = static_cast<DWORD>(t.ReadTotalConstant);
    timeouts.WriteTotalTimeoutMultiplier = static_cast<DWORD>(t.WriteTotalMultiplier);
    timeouts.WriteTotalTimeoutConstant = static_cast<DWORD>(t.WriteTotalConstant);
    return timeouts;
}

bool SameTimeouts(const TComTimeouts& a, const TComTimeouts& b) {
    return a.ReadInterval == b.ReadInterval && a.ReadTotalMultiplier == b.ReadTotalMultiplier &&
           a.ReadTotalConstant == b.ReadTotalConstant &&
           a.WriteTotalMultiplier == b.WriteTotalMultiplier &&
           a.WriteTotalConstant == b.WriteTotalConstant;
}

// The line settings of an open port: the baud rate, parity and stop bits
// chosen; 8 data bits, binary, no parity test on received bytes, no flow
// control of any kind, DTR and RTS held off.
void ApplyLineSettings(HANDLE handle, const SerialLine& line, const std::string& step) {
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!::GetCommState(handle, &dcb)) RaiseLastError(step);
    dcb.BaudRate = static_cast<DWORD>(BaudRateValue(line.BaudRate));
    dcb.ByteSize = 8;
    dcb.Parity = ParityOf(line.Parity.Bits);
    dcb.StopBits = line.StopBits == sbTwoStopBits ? TWOSTOPBITS : ONESTOPBIT;
    dcb.fBinary = TRUE;
    dcb.fParity = FALSE;
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDtrControl = DTR_CONTROL_DISABLE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fErrorChar = FALSE;
    dcb.fNull = FALSE;
    dcb.fRtsControl = RTS_CONTROL_DISABLE;
    // A line error would otherwise stop every transfer until cleared.
    dcb.fAbortOnError = FALSE;
    if (!::SetCommState(handle, &dcb)) RaiseLastError(step);
}

}  // namespace

TComPort::TComPort() : impl_(std::make_unique<Impl>()) {}

TComPort::~TComPort() {
    try {
        Close();
    } catch (const Exception&) {
        // Nothing can be reported from a destructor; the handle is
        // released by then in any case.
    }
}

bool TComPort::Connected() const { return impl_->handle != INVALID_HANDLE_VALUE; }

void TComPort::Open() {
    if (Connected()) return;
    const std::string step = "Открытие порта " + Port;
    const HANDLE handle = ::CreateFileW(DevicePath(Port).c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                        nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) RaiseLastError(step);
    try {
        if (!::SetupComm(handle, 1024, 1024)) RaiseLastError(step);
        ApplyLineSettings(handle, *this, step);
        COMMTIMEOUTS timeouts = ToWin32(Timeouts);
        if (!::SetCommTimeouts(handle, &timeouts)) RaiseLastError(step);
    } catch (const EComPort&) {
        ::CloseHandle(handle);
        throw;
    }
    impl_->handle = handle;
    impl_->applied = Timeouts;
}

void TComPort::Close() {
    if (!Connected()) return;
    const HANDLE handle = impl_->handle;
    impl_->handle = INVALID_HANDLE_VALUE;
    // Bytes not yet sent are dropped rather than waited for.
    ::PurgeComm(handle, PURGE_TXABORT | PURGE_TXCLEAR);
    if (!::CloseHandle(handle)) RaiseLastError("Закрытие порта " + Port);
}

void TComPort::ClearBuffer(bool input, bool output) {
    const std::string step = "Очистка буферов порта " + Port;
    if (!Connected()) throw EComPort(step, kClosedText);
    const DWORD flags = (input ? PURGE_RXCLEAR : 0u) | (output ? PURGE_TXCLEAR : 0u);
    if (flags == 0) return;
    if (!::PurgeComm(impl_->handle, flags)) RaiseLastError(step);
}

// The time-outs may change while the port is open; the driver gets them
// before the next transfer.
static void PassOnTimeouts(HANDLE handle, const TComTimeouts& wanted, TComTimeouts& applied,
                           const std::string& step) {
    if (SameTimeouts(wanted, applied)) return;
    COMMTIMEOUTS timeouts = ToWin32(wanted);
    if (!::SetCommTimeouts(handle, &timeouts)) RaiseLastError(step);
    applied = wanted;
}

int TComPort::Write(const void* buffer, int n) {
    const std::string step = "Запись в порт " + Port;
    if (!Connected()) throw EComPort(step, kClosedText);
    if (n <= 0) return 0;
    PassOnTimeouts(impl_->handle, Timeouts, impl_->applied, step);
    DWORD written = 0;
    if (!::WriteFile(impl_->handle, buffer, static_cast<DWORD>(n), &written, nullptr)) {
        RaiseLastError(step);
    }
    return static_cast<int>(written);
}

int TComPort::Read(void* buffer, int n) {
    const std::string step = "Чтение из порта " + Port;
    if (!Connected()) throw EComPort(step, kClosedText);
    if (n <= 0) return 0;
    PassOnTimeouts(impl_->handle, Timeouts, impl_->applied, step);
    DWORD got = 0;
    if (!::ReadFile(impl_->handle, buffer, static_cast<DWORD>(n), &got, nullptr)) {
        RaiseLastError(step);
    }
    return static_cast<int>(got);
}
