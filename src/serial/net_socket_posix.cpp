// The network lines' connection on POSIX: BSD sockets with poll.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <memory>

#include "serial/net_socket.h"

namespace {

using Clock = std::chrono::steady_clock;

// A dead peer is noticed within about half a minute of silence.
constexpr int kKeepIdleS = 15;
// Together these give the half minute: 15 s of silence, then three probes 5 s apart, 15 + 3 * 5 =
// 30 s.
constexpr int kKeepIntervalS = 5;
constexpr int kKeepCount = 3;

// Clamped at zero because poll takes a negative timeout as "wait forever". Fractions are cut off,
// so 0.9 ms left already counts as none.
int MsLeft(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Called once the connection stands. The results are not looked at: an option the system refuses
// leaves its default, and the connection is still used. TCP_NODELAY sends short requests at once
// instead of gathering them.
void SetOptions(int fd) {
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    ::setsockopt(fd, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
    ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &kKeepIdleS, sizeof kKeepIdleS);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &kKeepIntervalS, sizeof kKeepIntervalS);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &kKeepCount, sizeof kKeepCount);
}

// Connects `fd` (non-blocking) within the deadline: 0, or the error.
int ConnectWithin(int fd, const addrinfo& address, Clock::time_point deadline) {
    if (::connect(fd, address.ai_addr, address.ai_addrlen) == 0) return 0;
    // A non-blocking connect normally stops here with EINPROGRESS and goes on in the background;
    // other errors are final for this address.
    if (errno != EINPROGRESS) return errno;
    // Repeats only after a signal interrupts poll. The time left is computed anew on each pass, so
    // signals can't stretch the deadline.
    for (;;) {
        pollfd wait{fd, POLLOUT, 0};
        const int ready = ::poll(&wait, 1, MsLeft(deadline));
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return errno;
        if (ready == 0) return ETIMEDOUT;
        // Writability says only that the attempt has ended, not how. SO_ERROR holds the outcome: 0
        // when connected, else a code such as ECONNREFUSED.
        int error = 0;
        socklen_t length = sizeof error;
        ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
        return error;
    }
}

}  // namespace

// Codes from the table get a network wording with the number appended; the rest fall through to
// the serial port's own texts.
std::string NetErrorText(int errorCode) {
    struct Entry {
        int code;
        const char* text;
    };
    static constexpr Entry kTexts[] = {
        {ECONNREFUSED, "соединение отвергнуто: на этом порту никто не ждет подключений"},
        {ECONNRESET, "соединение сброшено удаленной стороной"},
        {EPIPE, kNetClosedText},
        {ETIMEDOUT, "узел не отвечает"},
        {EHOSTUNREACH, "узел недоступен"},
        {ENETUNREACH, "сеть недоступна"},
        {ENETDOWN, "сеть недоступна"},
        {ECONNABORTED, "соединение прервано"},
        {EADDRNOTAVAIL, "адрес недоступен"},
    };
    for (const Entry& entry : kTexts) {
        if (entry.code == errorCode) {
            return std::string(entry.text) + " (ошибка " + std::to_string(errorCode) + ")";
        }
    }
    return ComPortErrorText(errorCode);
}

// Tries the host's addresses in the resolver's order until one connects. The old connection is
// closed first and handle_ is set only on success, so after an exception the socket is closed.
void NetSocket::Connect(const std::string& host, int port, int timeoutMs, const std::string& step) {
    Close();
    addrinfo hints{};
    // Both IPv4 and IPv6 addresses are accepted.
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    // The lookup runs before the deadline is set, so its duration does not count against
    // timeoutMs.
    const int resolved = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
    if (resolved != 0) {
        const bool unknown = resolved == EAI_NONAME || resolved == EAI_FAIL
#ifdef EAI_NODATA
                             || resolved == EAI_NODATA
#endif
            ;
        throw EComPort(step, unknown ? "имя узла \"" + host + "\" не найдено"
                                     : "имя узла \"" + host + "\" не удается найти (ошибка " +
                                           std::to_string(resolved) + ")");
    }
    // Frees the address list on every way out, the exceptions included.
    const std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> owner(found, ::freeaddrinfo);
    // One deadline for all addresses together: with 5000 ms, a first address that fails after 2000
    // ms leaves 3000 ms for the others.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    int error = ETIMEDOUT;
    for (const addrinfo* address = found; address != nullptr; address = address->ai_next) {
        const int fd =
            ::socket(address->ai_family, address->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK,
                     address->ai_protocol);
        if (fd < 0) {
            // This address family may be missing here; the next address can still work. The error
            // of the last attempt is the one reported.
            error = errno;
            continue;
        }
        error = ConnectWithin(fd, *address, deadline);
        if (error == 0) {
            SetOptions(fd);
            // From here on the object owns the descriptor, and Close releases it.
            handle_ = fd;
            return;
        }
        ::close(fd);
        if (MsLeft(deadline) == 0) break;
    }
    // Rounded up to whole seconds, so that a short limit never reads as 0: 1500 ms gives 2499 /
    // 1000 = 2 s, 3000 ms gives 3 s.
    if (error == ETIMEDOUT) {
        throw EComPort(step,
                       "узел не ответил за " + std::to_string((timeoutMs + 999) / 1000) + " с");
    }
    throw EComPort(step, NetErrorText(error));
}

void NetSocket::Close() {
    // Closing twice does nothing the second time, which lets Connect call this unconditionally.
    if (handle_ == kNoSocket) return;
    ::close(static_cast<int>(handle_));
    handle_ = kNoSocket;
}

// Returns only when all n bytes are handed to the system; on an exception, part of them may
// already be sent.
void NetSocket::SendAll(const std::uint8_t* data, int n, const std::string& step) {
    if (!IsOpen()) throw EComPort(step, "соединение закрыто");
    const int fd = static_cast<int>(handle_);
    int sent = 0;
    while (sent < n) {
        // MSG_NOSIGNAL makes a write to a closed connection fail with EPIPE instead of raising
        // SIGPIPE, which would end the process by default.
        const ssize_t done =
            ::send(fd, data + sent, static_cast<std::size_t>(n - sent), MSG_NOSIGNAL);
        if (done >= 0) {
            // The system may take fewer bytes than offered; the loop goes on with the rest.
            sent += static_cast<int>(done);
            continue;
        }
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            // The far side's window is full; a healthy server drains it.
            pollfd wait{fd, POLLOUT, 0};
            if (::poll(&wait, 1, 1000) < 0 && errno != EINTR) throw EComPort(step, errno);
            continue;
        }
        throw EComPort(step, NetErrorText(errno));
    }
}

// Waits up to waitMs for the first bytes and returns what is there, at most n. Zero means "nothing
// yet", never the end of the connection: that is an exception.
int NetSocket::Receive(std::uint8_t* buffer, int n, int waitMs, const std::string& step) {
    if (!IsOpen()) throw EComPort(step, "соединение закрыто");
    const int fd = static_cast<int>(handle_);
    pollfd wait{fd, POLLIN, 0};
    const int ready = ::poll(&wait, 1, waitMs);
    if (ready < 0) {
        if (errno == EINTR) return 0;
        throw EComPort(step, NetErrorText(errno));
    }
    if (ready == 0) return 0;
    const ssize_t got = ::recv(fd, buffer, static_cast<std::size_t>(n), 0);
    // A server that sends a reply in several small segments without
    // TCP_NODELAY of its own (ser2net) holds each next one until ours is
    // acknowledged: delayed acknowledgements would add up to 40 ms to a
    // reply. Linux turns quick acknowledgement off again by itself.
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
    if (got > 0) return static_cast<int>(got);
    // Zero bytes from recv after poll reported input is the far side's orderly close.
    if (got == 0) throw EComPort(step, kNetClosedText);
    // Poll can report input that recv then does not find; this counts as an empty wait.
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return 0;
    throw EComPort(step, NetErrorText(errno));
}
