#pragma once

// The simulator as a serial device server on the network (network.cpp):
// its address, its listening socket, and what a connection is served with.

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "sim/com_port_server.h"
#include "sim/net_faults.h"

namespace sim {

enum class NetProtocol {
    Raw,      // the frames as they are on the wire (ser2net's raw "tcp" accepter)
    Rfc2217,  // telnet with the COM port control option
};

struct NetAddress {
    std::string host = "127.0.0.1";  // loopback unless told otherwise
    int port = 0;                    // 0: a free port the system picks

    bool operator==(const NetAddress&) const = default;
};

// "PORT", ":PORT", "HOST:PORT" or "[IPV6]:PORT", the port 0..65535. Throws
// std::invalid_argument with a text that says what is expected.
NetAddress ParseNetAddress(std::string_view text);

struct NetOptions {
    NetProtocol protocol = NetProtocol::Raw;
    NetAddress address;
    std::set<ComSetting> refused;      // Rfc2217: answered with the port's own value
    int staleBytes = 0;                // sent at each connect (see StaleReply)
    std::vector<NetFaultRule> faults;  // for the requests of each connection

    bool operator==(const NetOptions&) const = default;
};

// A listening TCP socket. Throws std::runtime_error when the address does
// not resolve or cannot be bound.
class Listener {
  public:
    explicit Listener(const NetAddress& address);
    ~Listener();
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    int Fd() const { return fd_; }
    // The address bound, numeric, IPv6 in brackets: "127.0.0.1:40123".
    const std::string& Bound() const { return bound_; }
    // The next client waiting, non-blocking, with TCP_NODELAY; -1 if none.
    int Accept();

  private:
    int fd_ = -1;
    std::string bound_;
};

// The URL a reader connects to: "tcp://127.0.0.1:40123", "rfc2217://[::1]:4001".
std::string NetUrl(NetProtocol protocol, const std::string& bound);

}  // namespace sim
