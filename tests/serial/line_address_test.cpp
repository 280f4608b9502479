// What a port name stands for: a serial port's name as it is, or a whole
// tcp:// or rfc2217:// address; a malformed address says what is wrong and
// what is expected.

#include "serial/line_address.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

using ::testing::HasSubstr;

// Rows are filled by position, so a field added or moved here shifts the values of kAddressCases.
struct AddressCase {
    const char* name;
    const char* text;
    LineKind kind;
    // Compared with the parsed name: the whole text for a serial port, the host without its square
    // brackets for IPv6.
    const char* host;
    // Zero in the serial rows, which have no TCP port; the network rows run from 1 to 65535, both
    // ends included.
    int port;
    // As Text() writes it back.
    const char* text_back;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// AddressCase; a failure then shows the row's name instead of raw bytes.
void PrintTo(const AddressCase& c, std::ostream* os) { *os << c.name; }

const AddressCase kAddressCases[] = {
    {"SerialDevice", "/dev/ttyUSB0", LineKind::Serial, "/dev/ttyUSB0", 0, "/dev/ttyUSB0"},
    {"WindowsPort", "COM5", LineKind::Serial, "COM5", 0, "COM5"},
    {"RawByName", "tcp://nport.local:4001", LineKind::Tcp, "nport.local", 4001,
     "tcp://nport.local:4001"},
    {"RawIpv4", "tcp://192.168.1.20:4001", LineKind::Tcp, "192.168.1.20", 4001,
     "tcp://192.168.1.20:4001"},
    {"Rfc2217Ipv4", "rfc2217://10.0.0.5:2217", LineKind::Rfc2217, "10.0.0.5", 2217,
     "rfc2217://10.0.0.5:2217"},
    {"Ipv6Loopback", "tcp://[::1]:4001", LineKind::Tcp, "::1", 4001, "tcp://[::1]:4001"},
    {"Ipv6Full", "rfc2217://[fe80::1:2]:65535", LineKind::Rfc2217, "fe80::1:2", 65535,
     "rfc2217://[fe80::1:2]:65535"},
    {"LowestPort", "tcp://h:1", LineKind::Tcp, "h", 1, "tcp://h:1"},
};

class LineAddressTest : public ::testing::TestWithParam<AddressCase> {};

TEST_P(LineAddressTest, ParsesAndWritesBack) {
    const AddressCase& c = GetParam();
    const ParsedAddress parsed = ParseLineAddress(c.text);
    // ASSERT ends the test here when parsing failed, because the lines below dereference the
    // address; the parser's own message is printed.
    ASSERT_TRUE(parsed.address) << parsed.error;
    EXPECT_EQ(parsed.address->kind, c.kind);
    EXPECT_EQ(parsed.address->name, c.host);
    EXPECT_EQ(parsed.address->tcpPort, c.port);
    EXPECT_EQ(parsed.address->Text(), c.text_back);
    EXPECT_TRUE(parsed.error.empty());
}

// The row name becomes part of the test name, so it must be unique in the table and hold only
// letters and digits.
INSTANTIATE_TEST_SUITE_P(Addresses, LineAddressTest, ::testing::ValuesIn(kAddressCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct RefusalCase {
    const char* name;
    const char* text;
    // A fragment of the message, so the rest of the wording may change without breaking the row.
    const char* why;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

// Text after the port's colon is judged as a whole: "4001/x" and "40a1" are refused with the range
// message, just as 99999 is, while a slash before the colon is reported as a bad character.
const RefusalCase kRefusalCases[] = {
    {"NothingAfterScheme", "tcp://", "не указан хост"},
    {"NoPort", "tcp://host", "не указан порт"},
    {"EmptyPort", "tcp://host:", "не указан порт"},
    {"PortZero", "tcp://host:0", "вне 1–65535"},
    {"PortTooLarge", "tcp://host:99999", "вне 1–65535"},
    {"PortNotNumber", "tcp://host:40a1", "вне 1–65535"},
    {"NegativePort", "tcp://host:-1", "вне 1–65535"},
    {"Space", "tcp://my host:4001", "пробел"},
    {"TrailingSpace", "rfc2217://host:4001 ", "пробел"},
    {"UnknownScheme", "udp://host:4001", "неизвестный вид адреса \"udp://\""},
    {"SocketScheme", "socket://host:4001", "неизвестный вид адреса"},
    {"Ipv6WithoutBrackets", "tcp://::1:4001", "в квадратных скобках"},
    {"Ipv6Unclosed", "tcp://[::1:4001", "закрывающей скобки"},
    {"Ipv6NoPort", "tcp://[::1]", "не указан порт"},
    {"BracketsAroundName", "tcp://[host]:4001", "IPv6"},
    {"PathAfterPort", "tcp://host:4001/x", "вне 1–65535"},
    {"SlashInHost", "tcp://a/b:4001", "недопустимый знак"},
};

class LineAddressRefusalTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(LineAddressRefusalTest, SaysWhatIsWrongAndWhatIsExpected) {
    const RefusalCase& c = GetParam();
    const ParsedAddress parsed = ParseLineAddress(c.text);
    // EXPECT is enough, since nothing below dereferences the address, and a wrongly accepted text
    // still gets its message checked.
    EXPECT_FALSE(parsed.address);
    EXPECT_THAT(parsed.error, HasSubstr(c.why));
    EXPECT_THAT(parsed.error, HasSubstr("ожидается tcp://ХОСТ:ПОРТ или rfc2217://ХОСТ:ПОРТ"));
}

INSTANTIATE_TEST_SUITE_P(Refusals, LineAddressRefusalTest, ::testing::ValuesIn(kRefusalCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
