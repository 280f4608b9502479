// The serial backend's rule for the names of its ports: what may be given
// to the port of this system as its name.

#include "serial/port_name.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

struct NameCase {
    const char* name;
    const char* portName;
    bool acceptable;
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

const NameCase kNameCases[] = {
    {"Empty", "", false},
    {"PrinterPort", "LPT1", false},
#ifdef _WIN32
    // A name with "COM" or "com" in it, each searched case-sensitively.
    {"Com1", "COM1", true},
    {"Com10", "COM10", true},
    {"LowerCase", "com4", true},
    {"MixedCase", "Com4", false},
    {"DevicePath", "\\\\.\\COM12", true},
    {"LinuxPath", "/dev/ttyS0", false},
#else
    // A device path under /dev that does not climb out of it.
    {"SerialPort", "/dev/ttyS0", true},
    {"UsbAdapter", "/dev/ttyUSB0", true},
    {"PseudoTerminal", "/dev/pts/3", true},
    {"WindowsName", "COM1", false},
    {"RelativePath", "dev/ttyS0", false},
    {"ClimbsOut", "/dev/../etc/passwd", false},
    {"EndsInParent", "/dev/..", false},
#endif
};

class PortNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(PortNameTest, FollowsTheRuleOfThisSystem) {
    EXPECT_EQ(PortNameAcceptable(GetParam().portName), GetParam().acceptable);
}

INSTANTIATE_TEST_SUITE_P(Names, PortNameTest, ::testing::ValuesIn(kNameCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
