#pragma once

#include <optional>
#include <string>
#include <string_view>

// Which line a port name stands for: a serial port by its system name, or a
// network line to a serial device server, written as a URL that users of
// such servers already type: tcp://HOST:PORT for the raw byte stream,
// rfc2217://HOST:PORT for telnet with the COM port control option. A host
// is a name, an IPv4 address or an IPv6 address in brackets.
enum class LineKind { Serial, Tcp, Rfc2217 };

struct LineAddress {
    LineKind kind = LineKind::Serial;
    // Serial: the port's name. Network: the host, without brackets.
    std::string name;
    // Network: 1 to 65535.
    int tcpPort = 0;

    bool IsNetwork() const { return kind != LineKind::Serial; }
    // As the user writes it: the port name, or "tcp://host:4001",
    // "rfc2217://[::1]:4001".
    std::string Text() const;

    bool operator==(const LineAddress&) const = default;
};

struct ParsedAddress {
    std::optional<LineAddress> address;
    // Why a text is no network address, for a usage message; empty when it
    // is one.
    std::string error;
};

// Whether a text is meant as a network address: it has a scheme ("...://").
bool LooksLikeNetworkAddress(std::string_view text);

// A text without a scheme is a serial port's name, taken as it is (the
// port name rule of the system judges it); a text with one must be a whole
// tcp:// or rfc2217:// address.
ParsedAddress ParseLineAddress(std::string_view text);

// What a network address looks like, for help texts and usage errors.
extern const char* const kNetworkAddressHelp;
