// The network lines' connection on Windows: Winsock 2 with select.
#include <winsock2.h>
#include <ws2tcpip.h>
// After winsock2.h, which must come before windows.h.
#include <mstcpip.h>

#include <chrono>
#include <memory>
#include <mutex>

#include "serial/net_socket.h"

namespace {

using Clock = std::chrono::steady_clock;

// SIO_TCP_SET_ACK_FREQUENCY, which MinGW's headers may lack.
constexpr DWORD kAckFrequency = _WSAIOW(IOC_VENDOR, 23);

// Clamped at zero so that a passed deadline makes select return at once rather than get a negative
// time.
int MsLeft(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Winsock must be started once per process before the first call.
void StartWinsock() {
    // The flag is shared by all sockets of the process; threads that connect at the same moment
    // wait until the first has finished the start.
    static std::once_flag started;
    std::call_once(started, [] {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
    });
}

// Called once the connection stands. The results are not looked at, so a refused option does not
// end the connection. TCP_NODELAY sends short requests at once instead of gathering them.
void SetOptions(SOCKET s) {
    const BOOL on = TRUE;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
    setsockopt(s, SOL_SOCKET, SO_KEEPALIVE, reinterpret_cast<const char*>(&on), sizeof on);
    // A dead peer is noticed within about half a minute of silence.
    tcp_keepalive keepalive{1, 15000, 5000};
    DWORD returned = 0;
    WSAIoctl(s, SIO_KEEPALIVE_VALS, &keepalive, sizeof keepalive, nullptr, 0, &returned, nullptr,
             nullptr);
    // Every segment acknowledged at once: a server that sends a reply in
    // small segments without TCP_NODELAY of its own (ser2net) would
    // otherwise hold each next one for Windows' delayed acknowledgement.
    // Systems that do not know the call keep their default.
    DWORD everySegment = 1;
    WSAIoctl(s, kAckFrequency, &everySegment, sizeof everySegment, nullptr, 0, &returned, nullptr,
             nullptr);
}

// Splits milliseconds into seconds and microseconds, as select wants them: 1500 ms becomes 1 s and
// 500000 us.
timeval TimevalOf(int ms) {
    timeval t;
    t.tv_sec = ms / 1000;
    t.tv_usec = (ms % 1000) * 1000;
    return t;
}

// Connects `s` (non-blocking) within the deadline: 0, or the error.
int ConnectWithin(SOCKET s, const addrinfo& address, Clock::time_point deadline) {
    if (connect(s, address.ai_addr, static_cast<int>(address.ai_addrlen)) == 0) return 0;
    const int error = WSAGetLastError();
    // For a non-blocking connect Winsock reports WSAEWOULDBLOCK while the attempt goes on, where
    // POSIX says EINPROGRESS.
    if (error != WSAEWOULDBLOCK) return error;
    fd_set writable;
    // Winsock reports a failed connect in the exception set, not the writable one. Without this
    // set a refused connection would be noticed only when the time runs out.
    fd_set failed;
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    FD_SET(s, &writable);
    FD_SET(s, &failed);
    timeval wait = TimevalOf(MsLeft(deadline));
    // The first argument is ignored by Winsock; it exists for compatibility with Berkeley sockets.
    const int ready = select(0, nullptr, &writable, &failed, &wait);
    if (ready == SOCKET_ERROR) return WSAGetLastError();
    if (ready == 0) return WSAETIMEDOUT;
    int soError = 0;
    int length = sizeof soError;
    getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&soError), &length);
    // The exception set alone proves the failure. If SO_ERROR still reads 0, returning it would
    // pass for success, so a refusal is reported instead.
    if (FD_ISSET(s, &failed) && soError == 0) soError = WSAECONNREFUSED;
    return soError;
}

}  // namespace

// Looks the Winsock code up in the table and appends its number to the text; a code not listed
// gets the serial port's wording.
std::string NetErrorText(int errorCode) {
    struct Entry {
        int code;
        const char* text;
    };
    static constexpr Entry kTexts[] = {
        {WSAECONNREFUSED, "соединение отвергнуто: на этом порту никто не ждет подключений"},
        {WSAECONNRESET, "соединение сброшено удаленной стороной"},
        {WSAESHUTDOWN, kNetClosedText},
        {WSAETIMEDOUT, "узел не отвечает"},
        {WSAEHOSTUNREACH, "узел недоступен"},
        {WSAENETUNREACH, "сеть недоступна"},
        {WSAENETDOWN, "сеть недоступна"},
        {WSAECONNABORTED, "соединение прервано"},
        {WSAEADDRNOTAVAIL, "адрес недоступен"},
    };
    for (const Entry& entry : kTexts) {
        if (entry.code == errorCode) {
            return std::string(entry.text) + " (ошибка " + std::to_string(errorCode) + ")";
        }
    }
    return ComPortErrorText(errorCode);
}

// Tries the host's addresses in turn until one connects. The old connection is closed first and
// handle_ is set only on success, so an exception leaves the socket closed.
void NetSocket::Connect(const std::string& host, int port, int timeoutMs, const std::string& step) {
    Close();
    // Must come before getaddrinfo, which already needs Winsock running.
    StartWinsock();
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    const int resolved = getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
    if (resolved != 0) {
        // Several resolver codes amount to "no such name" for the user; the others are shown with
        // their number.
        const bool unknown = resolved == WSAHOST_NOT_FOUND || resolved == WSANO_DATA ||
                             resolved == EAI_NONAME || resolved == WSANO_RECOVERY;
        throw EComPort(step, unknown ? "имя узла \"" + host + "\" не найдено"
                                     : "имя узла \"" + host + "\" не удается найти (ошибка " +
                                           std::to_string(resolved) + ")");
    }
    // Frees the address list on every way out, the exceptions included.
    const std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> owner(found, freeaddrinfo);
    // Set after the lookup, whose time therefore does not count. All addresses share it: with 5000
    // ms, a first one that fails after 2000 ms leaves 3000 ms.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    int error = WSAETIMEDOUT;
    for (const addrinfo* address = found; address != nullptr; address = address->ai_next) {
        const SOCKET s = socket(address->ai_family, address->ai_socktype, address->ai_protocol);
        if (s == INVALID_SOCKET) {
            // The next address may be of a family that works here, so the loop goes on; the last
            // error is the one reported.
            error = WSAGetLastError();
            continue;
        }
        u_long nonBlocking = 1;
        // Lets ConnectWithin limit its wait. The socket stays non-blocking afterwards, which is
        // why SendAll and Receive handle WSAEWOULDBLOCK.
        ioctlsocket(s, FIONBIO, &nonBlocking);
        error = ConnectWithin(s, *address, deadline);
        if (error == 0) {
            SetOptions(s);
            // The object owns the socket from here on, and Close releases it.
            handle_ = static_cast<std::intptr_t>(s);
            return;
        }
        closesocket(s);
        // No time is left for a further address; the error of this one is reported.
        if (MsLeft(deadline) == 0) break;
    }
    // The limit is rounded up to whole seconds: 1500 ms gives 2499 / 1000 = 2 s.
    if (error == WSAETIMEDOUT) {
        throw EComPort(step,
                       "узел не ответил за " + std::to_string((timeoutMs + 999) / 1000) + " с");
    }
    throw EComPort(step, NetErrorText(error));
}

void NetSocket::Close() {
    // Makes a repeated Close harmless; Connect relies on that when nothing is open.
    if (handle_ == kNoSocket) return;
    closesocket(static_cast<SOCKET>(handle_));
    handle_ = kNoSocket;
}

// Returns only when all n bytes are handed to Winsock; on an exception, part of them may already
// be sent.
void NetSocket::SendAll(const std::uint8_t* data, int n, const std::string& step) {
    if (!IsOpen()) throw EComPort(step, "соединение закрыто");
    const SOCKET s = static_cast<SOCKET>(handle_);
    int sent = 0;
    while (sent < n) {
        const int done = send(s, reinterpret_cast<const char*>(data + sent), n - sent, 0);
        if (done != SOCKET_ERROR) {
            // Fewer bytes than offered may be taken; the loop goes on with the rest.
            sent += done;
            continue;
        }
        // Read before any other Winsock call, which could overwrite it.
        const int error = WSAGetLastError();
        if (error == WSAEWOULDBLOCK) {
            // The far side's window is full; a healthy server drains it.
            fd_set writable;
            FD_ZERO(&writable);
            FD_SET(s, &writable);
            timeval wait = TimevalOf(1000);
            // Waits at most a second for room. Whatever ends the wait, the send is tried again and
            // reports a lasting error itself.
            select(0, nullptr, &writable, nullptr, &wait);
            continue;
        }
        throw EComPort(step, NetErrorText(error));
    }
}

// Waits up to waitMs for input and returns the bytes at hand, at most n. Zero means "nothing yet";
// a closed connection is an exception.
int NetSocket::Receive(std::uint8_t* buffer, int n, int waitMs, const std::string& step) {
    if (!IsOpen()) throw EComPort(step, "соединение закрыто");
    const SOCKET s = static_cast<SOCKET>(handle_);
    // Built anew for each call, because select overwrites both the set and its contents' meaning
    // with the result.
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(s, &readable);
    timeval wait = TimevalOf(waitMs);
    const int ready = select(0, &readable, nullptr, nullptr, &wait);
    if (ready == SOCKET_ERROR) throw EComPort(step, NetErrorText(WSAGetLastError()));
    if (ready == 0) return 0;
    const int got = recv(s, reinterpret_cast<char*>(buffer), n, 0);
    if (got > 0) return got;
    // Readable with zero bytes is the far side's orderly close.
    if (got == 0) throw EComPort(step, kNetClosedText);
    const int error = WSAGetLastError();
    // The input select announced is not there after all: treated like a wait without data.
    if (error == WSAEWOULDBLOCK) return 0;
    throw EComPort(step, NetErrorText(error));
}
