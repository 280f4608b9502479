/*
 * Turns the text a user gives for a port into a LineAddress and back. A text without "://" passes
 * through untouched as a serial name; one with it goes through scheme, host and port checks in
 * turn, and the first that fails ends the parse with a reason and the expected form. Text() writes
 * that same form, so an address that was parsed and printed parses again to an equal value.
 */
#include "serial/line_address.h"

#include <array>

const char* const kNetworkAddressHelp =
    "tcp://ХОСТ:ПОРТ или rfc2217://ХОСТ:ПОРТ (ХОСТ — имя, IPv4 или IPv6 в квадратных "
    "скобках, ПОРТ от 1 до 65535)";

namespace {

struct Scheme {
    std::string_view prefix;
    LineKind kind;
};

constexpr std::array kSchemes{Scheme{"tcp://", LineKind::Tcp},
                              Scheme{"rfc2217://", LineKind::Rfc2217}};

ParsedAddress Refused(const std::string& why) {
    return {std::nullopt, why + "; ожидается " + kNetworkAddressHelp};
}

bool IsHostCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_';
}

// The dot lets through an IPv6 address that ends in IPv4 form, such as ::ffff:10.0.0.1.
bool IsIpv6Character(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' ||
           c == '.';
}

// 1 to 65535 in decimal digits; 0 for anything else.
int PortNumberOf(std::string_view text) {
    // At most five digits keep the value below 100000, so it cannot overflow before the range
    // test: "65536" gives 0, "00080" gives 80.
    if (text.empty() || text.size() > 5) return 0;
    int value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return 0;
        value = value * 10 + (c - '0');
    }
    return value <= 65535 ? value : 0;
}

}  // namespace

std::string LineAddress::Text() const {
    if (kind == LineKind::Serial) return name;
    // Brackets keep the host's own colons apart from the one before the port: "::1" with 4001
    // becomes [::1]:4001.
    const std::string host = name.find(':') != std::string::npos ? "[" + name + "]" : name;
    const std::string_view scheme = kind == LineKind::Tcp ? "tcp://" : "rfc2217://";
    return std::string(scheme) + host + ":" + std::to_string(tcpPort);
}

bool LooksLikeNetworkAddress(std::string_view text) {
    return text.find("://") != std::string_view::npos;
}

ParsedAddress ParseLineAddress(std::string_view text) {
    if (!LooksLikeNetworkAddress(text)) {
        return {LineAddress{LineKind::Serial, std::string(text), 0}, {}};
    }
    const Scheme* scheme = nullptr;
    for (const Scheme& known : kSchemes) {
        if (text.substr(0, known.prefix.size()) == known.prefix) scheme = &known;
    }
    if (scheme == nullptr) {
        return Refused("неизвестный вид адреса \"" + std::string(text.substr(0, text.find("://"))) +
                       "://\"");
    }
    std::string_view rest = text.substr(scheme->prefix.size());
    if (rest.find_first_of(" \t\r\n") != std::string_view::npos) {
        return Refused("в адресе пробел");
    }
    std::string_view host;
    std::string_view port;
    if (!rest.empty() && rest.front() == '[') {
        // In "[::1]:4001" the bracket closes at 4, which leaves "::1" as host and ":4001" after
        // it.
        const std::size_t close = rest.find(']');
        if (close == std::string_view::npos) return Refused("нет закрывающей скобки адреса IPv6");
        host = rest.substr(1, close - 1);
        const std::string_view after = rest.substr(close + 1);
        if (after.empty() || after.front() != ':') return Refused("не указан порт");
        port = after.substr(1);
        if (host.empty() || host.find(':') == std::string_view::npos) {
            return Refused("в скобках должен быть адрес IPv6");
        }
        for (const char c : host) {
            if (!IsIpv6Character(c)) return Refused("неверный адрес IPv6");
        }
    } else {
        // Splitting at the last colon gives "::1:4001" the host "::1", whose colon then brings the
        // hint about brackets. With no colon the host is the whole rest, so an empty rest is told
        // as a missing host and "server" as a missing port.
        const std::size_t colon = rest.rfind(':');
        host = rest.substr(0, colon);
        if (host.empty()) return Refused("не указан хост");
        if (colon == std::string_view::npos) return Refused("не указан порт");
        port = rest.substr(colon + 1);
        for (const char c : host) {
            if (!IsHostCharacter(c)) {
                return Refused(c == ':' ? "адрес IPv6 пишется в квадратных скобках"
                                        : "недопустимый знак в имени хоста");
            }
        }
    }
    if (port.empty()) return Refused("не указан порт");
    const int number = PortNumberOf(port);
    if (number == 0) return Refused("порт \"" + std::string(port) + "\" вне 1–65535");
    return {LineAddress{scheme->kind, std::string(host), number}, {}};
}
