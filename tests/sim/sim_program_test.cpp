// The orbi3-sim program: its command line, and the program itself run as a
// user runs it, announcing its pseudo-terminal and leaving on a signal.
#include "sim_program.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "platform/port_list.h"
#include "platform/simulator_link.h"
#include "serial/comport.h"
#include "sim/sim_options.h"
#include "sim/simulator.h"

namespace {

using Args = std::vector<std::string>;
using sim::FaultOption;
using sim::ParseOptions;

// Checks the simulator on two levels: ParseOptions and Populate are called in the test process,
// and then the built program is spawned through Program. Parsed options go on into a Bus, so one
// test follows a command line as far as the reply bytes. The tests that serve a port keep an
// order: ReadLine first, because the printed path is what they open or look up, then the traffic
// or link checks, then Signal, and Wait last. Wait reaps the child and sets its pid to 0, so
// whatever needs Pid() has to come before it.
TEST(SimOptions, DefaultsAreOneGeneratedDeviceOnAPtyAt9600N2) {
    const sim::Options o = ParseOptions({});
    EXPECT_FALSE(o.port);
    EXPECT_EQ(o.line, (sim::LineSettings{9600, 'N', 2}));
    ASSERT_EQ(o.devices.size(), 1u);
    EXPECT_EQ(o.devices[0].address, 1);
    EXPECT_EQ(o.devices[0].source, sim::DeviceOption::Source::Generate);
    EXPECT_TRUE(o.faults.empty());
}

TEST(SimOptions, LineAndDevices) {
    // Mixes both spellings of a value, "--baud=115200" and "--parity e", and gives the parity in
    // lower case, which must come out as 'E'.
    const sim::Options o = ParseOptions({"--port", "/dev/ttyUSB1", "--baud=115200", "--parity", "e",
                                         "--stop-bits", "1", "--device", "31:generate=0x10",
                                         "--device", "2:empty", "--device", "5:file=/tmp/a:b.dat"});
    EXPECT_EQ(o.port, "/dev/ttyUSB1");
    EXPECT_EQ(o.line, (sim::LineSettings{115200, 'E', 1}));
    ASSERT_EQ(o.devices.size(), 3u);
    EXPECT_EQ(o.devices[0].address, 31);
    // The seed may be hexadecimal: 0x10 is 16.
    EXPECT_EQ(o.devices[0].seed, 16u);
    EXPECT_EQ(o.devices[1].source, sim::DeviceOption::Source::Empty);
    EXPECT_EQ(o.devices[2].source, sim::DeviceOption::Source::File);
    // Just the first colon ends the address. The path keeps its own colon, so
    // "5:file=/tmp/a:b.dat" gives "/tmp/a:b.dat".
    EXPECT_EQ(o.devices[2].path, "/tmp/a:b.dat");
}

// One --fault text and the fields it must parse to. `number` is the block or request number, and 0
// for "always", which has none. `times` is the count after 'x', or kEvery when the text gives
// none.
struct FaultOptionCase {
    const char* option;
    FaultOption::When when;
    int number;
    int times;
    sim::Fault fault;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// FaultOptionCase. Failures then show the option text and not the raw bytes of the struct.
void PrintTo(const FaultOptionCase& c, std::ostream* os) { *os << c.option; }

// The fault option with '_' for each character a test name may not hold.
std::string OptionName(const FaultOptionCase& c) {
    // For example "4:block=5:head-only" becomes "4_block_5_head_only". Two options that differ
    // just in the replaced characters would get the same name, and GoogleTest requires names in a
    // suite to be unique.
    std::string name = c.option;
    for (char& ch : name) {
        // The cast matters: isalnum is undefined for a negative value other than EOF, which a
        // plain char can hold.
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    }
    return name;
}

class SimFaultOptions : public ::testing::TestWithParam<FaultOptionCase> {};

TEST_P(SimFaultOptions, Parse) {
    // Device 4 is declared because a fault for an address without a device is refused. It comes
    // second, so a fault tied to the first device would fail the address check.
    const sim::Options o =
        ParseOptions({"--device", "1", "--device", "4", "--fault", GetParam().option});
    // Stops here on a wrong count, since the next line indexes the vector.
    ASSERT_EQ(o.faults.size(), 1u);
    const FaultOption& f = o.faults[0];
    EXPECT_EQ(f.address, 4);
    EXPECT_EQ(f.when, GetParam().when);
    EXPECT_EQ(f.number, GetParam().number);
    EXPECT_EQ(f.times, GetParam().times);
    EXPECT_EQ(f.fault, GetParam().fault);
}

using std::chrono::milliseconds;
// The `times` expected of an option without an xN count.
constexpr int kEvery = sim::Device::kEveryTime;

// Rows without a value pin the defaults: "exception" means code 6 and "short-count" means 2.
// "block=64x2" splits into block 64 and two times, and 0x1F is read as 31. "exception" and
// "exception-frame" lead to the same kind of fault and differ in the form of the reply.
INSTANTIATE_TEST_SUITE_P(
    Options, SimFaultOptions,
    ::testing::Values(FaultOptionCase{"4:always:silence", FaultOption::When::Always, 0, kEvery,
                                      sim::Fault::Silence()},
                      FaultOptionCase{"4:block=5:head-only", FaultOption::When::Block, 5, kEvery,
                                      sim::Fault::HeadOnly()},
                      FaultOptionCase{"4:block=64x2:partial=50", FaultOption::When::Block, 64, 2,
                                      sim::Fault::Partial(50)},
                      FaultOptionCase{"4:request=3:bad-crc", FaultOption::When::Request, 3, kEvery,
                                      sim::Fault::BadCrc()},
                      FaultOptionCase{"4:request=3:bad-crc=high", FaultOption::When::Request, 3,
                                      kEvery, sim::Fault::BadCrc(sim::CrcDamage::HighByte)},
                      FaultOptionCase{"4:always:foreign-function=0x03", FaultOption::When::Always,
                                      0, kEvery, sim::Fault::ForeignFunction(3)},
                      FaultOptionCase{"4:always:exception", FaultOption::When::Always, 0, kEvery,
                                      sim::Fault::ExceptionReply(6)},
                      FaultOptionCase{"4:always:exception-frame=0", FaultOption::When::Always, 0,
                                      kEvery,
                                      sim::Fault::ExceptionReply(0, sim::ExceptionForm::Whole)},
                      FaultOptionCase{"4:always:foreign-address", FaultOption::When::Always, 0,
                                      kEvery, sim::Fault::ForeignAddress()},
                      FaultOptionCase{"4:block=2x1:foreign-address=0x1F", FaultOption::When::Block,
                                      2, 1, sim::Fault::ForeignAddress(31)},
                      FaultOptionCase{"4:always:short-count", FaultOption::When::Always, 0, kEvery,
                                      sim::Fault::ShortCount(2)},
                      FaultOptionCase{"4:request=1:short-count=0", FaultOption::When::Request, 1,
                                      kEvery, sim::Fault::ShortCount(0)},
                      FaultOptionCase{"4:always:trickle=300", FaultOption::When::Always, 0, kEvery,
                                      sim::Fault::Trickle(milliseconds(300))},
                      FaultOptionCase{"4:always:delay=2000", FaultOption::When::Always, 0, kEvery,
                                      sim::Fault::Delay(milliseconds(2000))},
                      FaultOptionCase{"4:block=20:hang-up", FaultOption::When::Block, 20, kEvery,
                                      sim::Fault::HangUp()}),
    [](const auto& info) { return OptionName(info.param); });

class SimBadOptions : public ::testing::TestWithParam<Args> {};

// The type is part of the check: an exception that is not a sim::UsageError fails the case.
TEST_P(SimBadOptions, AreRefused) { EXPECT_THROW(ParseOptions(GetParam()), sim::UsageError); }

// Many rows sit just outside a limit: addresses 0 and 32 around 1 to 31, block 65 after 64, and
// seed 4294967296, which is 2^32 and does not fit in 32 bits. Most fault rows use address 1, which
// the default device has, so that they are refused for the fault text itself. The row with address
// 2 is refused because no such device is declared.
INSTANTIATE_TEST_SUITE_P(
    Args, SimBadOptions,
    ::testing::Values(
        Args{"--bogus"}, Args{"extra"}, Args{"--baud"}, Args{"--baud", "0"},
        Args{"--baud", "9600x"}, Args{"--baud", "-9600"}, Args{"--baud", ""},
        Args{"--baud", "230400"}, Args{"--baud", "14401"}, Args{"--parity", "X"},
        Args{"--parity", "NO"}, Args{"--stop-bits", "3"}, Args{"--pty=yes"},
        Args{"--pty", "--port", "/dev/ttyS0"}, Args{"--port", ""}, Args{"--device", "0"},
        Args{"--device", "32"}, Args{"--device", "1", "--device", "1"}, Args{"--device", "1:file"},
        Args{"--device", "1:file="}, Args{"--device", "1:empty=3"},
        Args{"--device", "1:generate=4294967296"}, Args{"--device", "1:other"},
        Args{"--fault", "2:always:silence"}, Args{"--fault", "1:silence"},
        Args{"--fault", "1:block=0:silence"}, Args{"--fault", "1:block=65:silence"},
        Args{"--fault", "1:block=5x0:silence"}, Args{"--fault", "1:request=0:silence"},
        Args{"--fault", "1:always:partial"}, Args{"--fault", "1:always:partial=261"},
        Args{"--fault", "1:always:silence=1"}, Args{"--fault", "1:always:bad-crc=mid"},
        Args{"--fault", "1:always:exception=256"}, Args{"--fault", "1:always:trickle=0"},
        Args{"--fault", "1:always:foreign-address=256"},
        Args{"--fault", "1:always:short-count=128"}, Args{"--fault", "1:always:short-count=x"},
        Args{"--fault", "1:always:hang-up=1"}, Args{"--fault", "1:always:boom"}));

TEST(SimOptions, PopulateBuildsTheBus) {
    // The process id in the name keeps test processes that run at the same time out of each
    // other's folder.
    const auto dir =
        std::filesystem::temp_directory_path() / ("sim-options-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // A filled file with NextWriteOffset 8: the newest record is slot 0.
    std::vector<char> file(sim::kArchiveFileSize, 0);
    // A mark to recognize the file by: finding it in device 2's archive shows that the content was
    // loaded.
    file[0] = 0x42;
    file[8192] = 8;
    const auto path = (dir / "a.dat").string();
    // The stream is a temporary, so it is closed at the end of this statement and the bytes are in
    // the file before Populate reads it.
    std::ofstream(path, std::ios::binary)
        .write(file.data(), static_cast<std::streamsize>(file.size()));

    sim::Bus bus;
    sim::Populate(ParseOptions({"--device", "2:file=" + path, "--device", "3:empty", "--device",
                                "4:generate=9", "--fault", "3:block=1x1:silence"}),
                  bus);
    // An assertion and not an expectation, because the next line dereferences the result.
    ASSERT_NE(bus.Find(2), nullptr);
    EXPECT_EQ(bus.Find(2)->GetArchive()[0], 0x42);
    EXPECT_EQ(bus.Find(3)->GetArchive(), sim::EmptyArchive());
    EXPECT_EQ(bus.Find(4)->GetArchive(), sim::GenerateArchive(9));
    // Address 3, function 0x43, then the block number with its high byte first, here block 1.
    // AppendCrc adds the last two bytes.
    std::vector<std::uint8_t> request = {3, 0x43, 0, 1};
    sim::AppendCrc(request);
    // The fault "block=1x1" is used up by one request for block 1. The first Answer is therefore
    // silent, and the same request sent again gets the full reply: 3 leading bytes, 128 of data
    // and 2 of CRC, 133 in all. Swapping or repeating these calls changes the outcome.
    EXPECT_TRUE(bus.Answer(request).bytes.empty());
    EXPECT_EQ(bus.Answer(request).bytes.size(), 133u);
    std::filesystem::remove_all(dir);

    sim::Bus other;
    // The folder is gone by now, so the same option names a file that does not exist. That must
    // end in an exception, not in a device with an empty archive.
    EXPECT_THROW(sim::Populate(ParseOptions({"--device", "1:file=" + path}), other),
                 std::runtime_error);
}

// ---------------------------------------------------------------- the program

class SimProgramStops : public ::testing::TestWithParam<int> {};

// The parameter is the signal to stop with. One run covers the whole life of the program: the
// announced path, the link to it, one block read over the real pseudo-terminal, and the removal of
// the link on exit.
TEST_P(SimProgramStops, ServesAnnouncesAndCleansUp) {
    Program program({"--baud", "115200", "--device", "7:generate=5"});
    const std::string path = program.ReadLine();
    ASSERT_THAT(path, ::testing::StartsWith("/dev/pts/"));

    // The link name is spelled out here and not taken from SimulatorLinkPath, so changing the
    // naming in the shared code alone does not slip through.
    const std::filesystem::path link =
        std::filesystem::path(SimulatorLinkDir()) / ("orbi3-sim-" + std::to_string(program.Pid()));
    ASSERT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(std::filesystem::read_symlink(link), path);

    TComPort port;
    port.Port = path;
    port.Open();
    std::vector<std::uint8_t> request = {7, 0x43, 0, 2};
    sim::AppendCrc(request);
    // Six bytes: the four above and two of CRC.
    port.Write(request.data(), 6);
    std::vector<std::uint8_t> reply(133);
    ASSERT_EQ(port.Read(reply.data(), 133), 133);
    const sim::Archive archive = sim::GenerateArchive(5);
    // Skips the 3 leading bytes and the 2 of CRC. Blocks count from 1 and hold 128 bytes, so block
    // 2 starts at (2 - 1) * 128 = 128. The comparison relies on seed 5 giving the same archive in
    // both processes.
    EXPECT_TRUE(std::equal(reply.begin() + 3, reply.end() - 2, archive.begin() + 128));
    EXPECT_TRUE(sim::CrcValid(reply));
    port.Close();

    program.Signal(GetParam());
    // Zero means the program handled the signal and exited by itself. Had the signal killed it,
    // Wait would return 128 plus the signal number, 143 for SIGTERM.
    EXPECT_EQ(program.Wait(), 0);
    // symlink_status looks at the link itself. A plain exists() follows it, and would report a
    // leftover link as missing once its pseudo-terminal is gone.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
}

INSTANTIATE_TEST_SUITE_P(Signals, SimProgramStops, ::testing::Values(SIGINT, SIGTERM),
                         [](const auto& info) { return info.param == SIGINT ? "Int" : "Term"; });

// The reader's port list finds the port by the same convention that the
// program announces it by.
TEST(SimProgram, AnnouncedPortIsFoundByThePortList) {
    Program program({"--baud", "115200", "--device", "7:generate=5"});
    const std::string path = program.ReadLine();
    ASSERT_THAT(path, ::testing::StartsWith("/dev/pts/"));
    // Has to run before Wait, after which Pid() is 0.
    EXPECT_EQ(std::filesystem::read_symlink(SimulatorLinkPath(program.Pid())), path);
    // Contains and not equality, as other simulators running on the machine may be announced too.
    EXPECT_THAT(AnnouncedSimulatorPorts(), ::testing::Contains(path));

    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(), 0);
}

// Zero stands for "not a simulator's link", so a name that carries 0 itself is refused as well.
// Also refused are a missing number, trailing letters, a minus sign, another prefix and a number
// too long for a process id.
TEST(SimulatorLink, NameCarriesTheProcessId) {
    const struct {
        const char* name;
        long pid;
    } cases[] = {
        {"orbi3-sim-1234", 1234},       {"orbi3-sim-", 0},
        {"orbi3-sim-12a", 0},           {"orbi3-sim-0", 0},
        {"other-sim-1234", 0},          {"orbi3-sim--5", 0},
        {"orbi3-sim-1234567890123", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(SimulatorLinkPid(c.name), c.pid) << c.name;
}

TEST(SimProgram, UsageErrorsExitWith2) {
    // The two lines fail for different reasons: the first has a value out of range, the second is
    // well formed but names a file that cannot be read. Both must end in the same exit code.
    for (const Args& args : {Args{"--baud", "0"}, Args{"--device", "1:file=/nonexistent/a.dat"}}) {
        Program program(args);
        // Nothing may appear on standard output, where a reader expects a port path. ReadLine
        // returns at end of file when the program exits, so this does not wait out the 60 seconds.
        EXPECT_EQ(program.ReadLine(), "");
        EXPECT_EQ(program.Wait(), 2) << args.back();
    }
}

TEST(SimProgram, HelpExitsWith0) {
    Program program({"--help"});
    // Program sends standard error to /dev/null, so this also shows that the help goes to standard
    // output.
    EXPECT_THAT(program.ReadLine(), ::testing::StartsWith("Usage: orbi3-sim"));
    EXPECT_EQ(program.Wait(), 0);
}

}  // namespace
