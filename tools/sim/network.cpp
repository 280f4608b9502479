/*
 * Turns a PORT or HOST:PORT text into an address, opens a listening TCP socket on it and hands out
 * the clients that connect. ParseNetAddress yields the host and port that the Listener constructor
 * resolves, binds and listens on; the numeric address read back from the socket is what Bound
 * gives, in the form NetUrl puts behind a scheme. Accept can be called once the constructor has
 * returned, and does not wait for a client.
 */
#include "sim/network.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <stdexcept>

namespace sim {

NetAddress ParseNetAddress(std::string_view text) {
    const std::string expected =
        "expected PORT, HOST:PORT or [IPV6]:PORT, not \"" + std::string(text) + "\"";
    NetAddress address;
    std::string_view port = text;
    if (!text.empty() && text[0] == '[') {
        const auto close = text.find(']');
        // The bracket must close, hold at least one character and be followed by a colon. For
        // "[::1]:4001" close is 4, the host is characters 1 to 3 and the port starts at 6.
        if (close == std::string_view::npos || close == 1 || close + 1 >= text.size() ||
            text[close + 1] != ':') {
            throw std::invalid_argument(expected);
        }
        address.host = std::string(text.substr(1, close - 1));
        port = text.substr(close + 2);
    } else if (const auto colon = text.rfind(':'); colon != std::string_view::npos) {
        // rfind took the last colon, so another one before it means an IPv6 address without
        // brackets, where host and port cannot be told apart.
        if (text.substr(0, colon).find(':') != std::string_view::npos) {
            throw std::invalid_argument(expected + " (an IPv6 address goes in brackets)");
        }
        // ":4001" has nothing before the colon and keeps the default host.
        if (colon > 0) address.host = std::string(text.substr(0, colon));
        port = text.substr(colon + 1);
    }
    if (address.host.find_first_of(" \t") != std::string::npos) {
        throw std::invalid_argument(expected);
    }
    int number = -1;
    const auto [ptr, ec] = std::from_chars(port.data(), port.data() + port.size(), number);
    // from_chars stops at the first character that is not a digit, so ptr must have reached the
    // end: "40x" is refused.
    if (port.empty() || ec != std::errc() || ptr != port.data() + port.size() || number < 0 ||
        number > 65535) {
        throw std::invalid_argument(expected + " (a port is 0 to 65535)");
    }
    address.port = number;
    return address;
}

std::string NetUrl(NetProtocol protocol, const std::string& bound) {
    return (protocol == NetProtocol::Raw ? "tcp://" : "rfc2217://") + bound;
}

namespace {

std::string ErrnoText(const std::string& step) { return step + ": " + std::strerror(errno); }

std::string Numeric(const sockaddr_storage& address) {
    char host[INET6_ADDRSTRLEN] = {};
    int port = 0;
    if (address.ss_family == AF_INET6) {
        const auto& a = reinterpret_cast<const sockaddr_in6&>(address);
        ::inet_ntop(AF_INET6, &a.sin6_addr, host, sizeof host);
        port = ntohs(a.sin6_port);
        return "[" + std::string(host) + "]:" + std::to_string(port);
    }
    const auto& a = reinterpret_cast<const sockaddr_in&>(address);
    ::inet_ntop(AF_INET, &a.sin_addr, host, sizeof host);
    port = ntohs(a.sin_port);
    return std::string(host) + ":" + std::to_string(port);
}

}  // namespace

Listener::Listener(const NetAddress& address) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(address.port);
    if (const int rc = ::getaddrinfo(address.host.c_str(), service.c_str(), &hints, &found);
        rc != 0) {
        throw std::runtime_error("cannot resolve " + address.host + ": " + ::gai_strerror(rc));
    }
    // The first address the name gives, and only that one: bind where told.
    const addrinfo& a = *found;
    fd_ = ::socket(a.ai_family, a.ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a.ai_protocol);
    // A failure is kept as text until the address list is freed and the socket closed, because the
    // destructor does not run when the constructor throws.
    std::string failed;
    if (fd_ < 0) {
        failed = ErrnoText("socket");
    } else {
        const int on = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        if (::bind(fd_, a.ai_addr, a.ai_addrlen) != 0) {
            failed = ErrnoText("cannot listen on " + address.host + ":" + service);
        } else if (::listen(fd_, 8) != 0) {
            failed = ErrnoText("listen");
        }
    }
    ::freeaddrinfo(found);
    if (failed.empty()) {
        sockaddr_storage bound{};
        socklen_t length = sizeof bound;
        // With port 0 the system picks the port, so only the socket can tell which one it is.
        if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&bound), &length) == 0) {
            bound_ = Numeric(bound);
        } else {
            failed = ErrnoText("getsockname");
        }
    }
    if (!failed.empty()) {
        if (fd_ >= 0) ::close(fd_);
        throw std::runtime_error(failed);
    }
}

Listener::~Listener() {
    if (fd_ >= 0) ::close(fd_);
}

int Listener::Accept() {
    // On Linux an accepted socket does not inherit the listener's non-blocking flag, so it is
    // asked for again here.
    const int fd = ::accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return -1;
    // A request/reply line: what is written goes at once, not after an
    // acknowledgement (Nagle's wait would add the peer's delayed ACK).
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return fd;
}

}  // namespace sim
