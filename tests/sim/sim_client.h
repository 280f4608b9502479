#pragma once

// A small TCP client for the simulator's network modes, and orbi3-sim
// served on the network as a program.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "sim/network.h"
#include "sim_program.h"

// Hang guards only: nothing here waits this long unless it is broken.
inline constexpr std::chrono::seconds kGuard{30};

// A TCP client with the few things the tests need.
class Client {
  public:
    // "127.0.0.1:4001" or "[::1]:4001".
    explicit Client(const std::string& bound) {
        const sim::NetAddress a = sim::ParseNetAddress(bound);
        sockaddr_storage address{};
        socklen_t length = 0;
        if (a.host.find(':') != std::string::npos) {
            auto& v6 = reinterpret_cast<sockaddr_in6&>(address);
            v6.sin6_family = AF_INET6;
            v6.sin6_port = htons(static_cast<std::uint16_t>(a.port));
            ::inet_pton(AF_INET6, a.host.c_str(), &v6.sin6_addr);
            length = sizeof v6;
        } else {
            auto& v4 = reinterpret_cast<sockaddr_in&>(address);
            v4.sin_family = AF_INET;
            v4.sin_port = htons(static_cast<std::uint16_t>(a.port));
            ::inet_pton(AF_INET, a.host.c_str(), &v4.sin_addr);
            length = sizeof v4;
        }
        fd_ = ::socket(address.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd_ < 0 || ::connect(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0) {
            throw std::runtime_error("cannot connect to " + bound);
        }
    }
    ~Client() { ::close(fd_); }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    void Send(const std::vector<std::uint8_t>& bytes) {
        ASSERT_EQ(::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(bytes.size()));
    }

    // Exactly `count` bytes, or fewer when the connection ends first or the
    // `wait` passes. `error` gets the errno of a failed read.
    std::vector<std::uint8_t> Read(std::size_t count, std::chrono::milliseconds wait = kGuard) {
        std::vector<std::uint8_t> got;
        const auto until = std::chrono::steady_clock::now() + wait;
        while (got.size() < count) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                until - std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
            std::uint8_t buffer[512];
            const ssize_t n = ::recv(fd_, buffer, std::min(sizeof buffer, count - got.size()), 0);
            if (n <= 0) {
                closed_ = true;
                error_ = n < 0 ? errno : 0;
                break;
            }
            got.insert(got.end(), buffer, buffer + n);
        }
        return got;
    }

    // True once a read has found the connection ended (error() says how).
    bool Closed() const { return closed_; }
    int Error() const { return error_; }
    // Still open: nothing to read, and no end of the stream either.
    bool OpenAndQuiet() {
        std::uint8_t byte;
        const ssize_t n = ::recv(fd_, &byte, 1, MSG_DONTWAIT | MSG_PEEK);
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }

  private:
    int fd_ = -1;
    bool closed_ = false;
    int error_ = 0;
};

// The address part of the URL the program printed.
std::string Bound(const std::string& url) { return url.substr(url.find("://") + 3); }

// orbi3-sim on a free loopback port; its URL once it is ready.
struct Served {
    explicit Served(const std::vector<std::string>& args,
                    const std::vector<std::string>& environment = {})
        : program(args, environment), url(program.ReadLine()) {}
    Program program;
    std::string url;
};
