// The simulator on the network: orbi3-sim --tcp and --rfc2217 run as
// programs and the simulator in-process, against a small client of the
// test's own over real loopback sockets.
#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "sim/com_port_server.h"
#include "sim/growth.h"
#include "sim/network.h"
#include "sim/sim_options.h"
#include "sim/simulator.h"
#include "sim_client.h"
#include "sim_program.h"

namespace {

using Args = std::vector<std::string>;
using Bytes = std::vector<std::uint8_t>;
using namespace sim::telnet;
using std::chrono::milliseconds;
using std::chrono::seconds;

// How long a reply that must not come is waited for. A loaded machine only
// makes it less likely to come, so this is no timing assertion.
constexpr auto kNothingComes = milliseconds(1500);

// The block number is not checked here, so a test can ask for one the archive lacks, such as 255.
// It is cut to one byte, and the CRC has to be appended last.
Bytes BlockRequest(std::uint8_t address, int block) {
    Bytes frame{address, sim::kFunctionBlock, 0, static_cast<std::uint8_t>(block)};
    sim::AppendCrc(frame);
    return frame;
}

// Escape doubles each 0xFF and leaves the other bytes alone: 80 FF becomes 80 FF FF.
Bytes Escaped(const Bytes& data) {
    Bytes out;
    sim::ComPortServer::Escape(data, out);
    return out;
}

// SB COM-PORT-OPTION command value SE, the value escaped.
Bytes Sub(std::uint8_t command, const Bytes& value) {
    // The value alone is escaped. The IAC bytes that open and close the command must stay single,
    // or the server would take them for data. So a value of FF FF is sent as FF FF FF FF and then
    // the closing IAC SE.
    Bytes out = {kIac, kSb, kComPortOption, command};
    sim::ComPortServer::Escape(value, out);
    out.insert(out.end(), {kIac, kSe});
    return out;
}

// Joins frames and commands so that they go out in one send, which several tests need to fix their
// order.
Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// This must keep the seed of the "1:generate=5" the programs are started with: test and program
// each compute the archive on their own, and the replies are compared.
const sim::Archive kArchive = sim::GenerateArchive(5);

// The reply is always from address 1. Tests with another device call BlockReplyFrame themselves.
Bytes ExpectedReply(const sim::Archive& archive, int block) {
    return sim::BlockReplyFrame(1, archive, block);
}

// ---------------------------------------------------------------- raw TCP

TEST(SimTcp, AnswersARequestWithTheBlockAndPrintsItsUrl) {
    // Port 0 lets the system pick a free port, so tests can run side by side. The printed URL is
    // how the client learns which one it is.
    Served sim({"--tcp", "127.0.0.1:0", "--device", "1:generate=5"});
    ASSERT_THAT(sim.url, ::testing::MatchesRegex("tcp://127\\.0\\.0\\.1:[1-9][0-9]*"));
    Client client(Bound(sim.url));
    // The first, the second and the last block: 1024 records at 16 to a block make 64.
    for (const int block : {1, 2, 64}) {
        client.Send(BlockRequest(1, block));
        EXPECT_EQ(client.Read(sim::kBlockReplyLength), ExpectedReply(kArchive, block)) << block;
    }
    // SIGTERM must lead to an orderly exit with status 0, not to death by the signal.
    sim.program.Signal(SIGTERM);
    EXPECT_EQ(sim.program.Wait(), 0);
}

TEST(SimTcp, PortAloneMeansLoopback) {
    Served sim({"--tcp", "0"});
    EXPECT_THAT(sim.url, ::testing::StartsWith("tcp://127.0.0.1:"));
}

TEST(SimTcp, ServesIpv6InBrackets) {
    Served sim({"--tcp", "[::1]:0", "--device", "1:generate=5"});
    // Without an IPv6 loopback the program ends with no URL printed, and the test is skipped
    // instead of failing.
    if (sim.url.empty()) GTEST_SKIP() << "no IPv6 loopback here";
    ASSERT_THAT(sim.url, ::testing::StartsWith("tcp://[::1]:"));
    Client client(Bound(sim.url));
    client.Send(BlockRequest(1, 3));
    EXPECT_EQ(client.Read(sim::kBlockReplyLength), ExpectedReply(kArchive, 3));
}

TEST(SimTcp, DeviceFaultsHoldOnTheNetworkToo) {
    // The fault reads: device 1, block 2, one time, a bad CRC.
    Served sim({"--tcp", "0", "--device", "1:generate=5", "--fault", "1:block=2x1:bad-crc"});
    Client client(Bound(sim.url));
    client.Send(BlockRequest(1, 2));
    const Bytes spoiled = client.Read(sim::kBlockReplyLength);
    // The spoiled reply still has its full length, so the CRC is what gives it away. It is also
    // read completely here, which keeps its bytes out of the next reply.
    ASSERT_EQ(spoiled.size(), static_cast<std::size_t>(sim::kBlockReplyLength));
    EXPECT_FALSE(sim::CrcValid(spoiled));
    // The count of one is used up, so the same request now gets the right block.
    client.Send(BlockRequest(1, 2));
    EXPECT_EQ(client.Read(sim::kBlockReplyLength), ExpectedReply(kArchive, 2));
}

TEST(SimTcp, ANewConnectionTakesThePlaceOfTheOneBefore) {
    Served sim({"--tcp", "0", "--device", "1:generate=5"});
    Client first(Bound(sim.url));
    first.Send(BlockRequest(1, 1));
    EXPECT_EQ(first.Read(sim::kBlockReplyLength), ExpectedReply(kArchive, 1));
    Client second(Bound(sim.url));
    second.Send(BlockRequest(1, 2));
    EXPECT_EQ(second.Read(sim::kBlockReplyLength), ExpectedReply(kArchive, 2));
    // The first client has asked for nothing more, so an empty result could also mean that the
    // wait ran out. Closed() tells the two apart.
    EXPECT_TRUE(first.Read(1).empty());
    EXPECT_TRUE(first.Closed());
}

TEST(SimTcp, AnAddressInUseIsAnError) {
    // `first` stays alive to the end of the test and so holds the port the second program asks
    // for.
    Served first({"--tcp", "0"});
    Program second({"--tcp", Bound(first.url)});
    // An empty line means the output ended without a URL. Status 1 then tells the failure from an
    // orderly exit.
    EXPECT_EQ(second.ReadLine(), "");
    EXPECT_EQ(second.Wait(), 1);
}

// ---------------------------------------------------------------- network faults

TEST(SimNetFaults, CloseAtABlockThenServeTheNextConnection) {
    Served sim({"--tcp", "0", "--device", "1:generate=5", "--net-fault", "1:block=2x1:close"});
    {
        Client client(Bound(sim.url));
        client.Send(BlockRequest(1, 1));
        EXPECT_EQ(client.Read(sim::kBlockReplyLength), ExpectedReply(kArchive, 1));
        client.Send(BlockRequest(1, 2));
        EXPECT_TRUE(client.Read(1).empty());
        EXPECT_TRUE(client.Closed());
        // An error of 0 means the read found the end of the stream. A reset connection would give
        // ECONNRESET, as in the next test.
        EXPECT_EQ(client.Error(), 0);  // an orderly end
    }
    // The program must go on listening after it closed a connection. The fault's count belongs to
    // the program and not to the connection: it was used up above, so block 2 is served now.
    Client again(Bound(sim.url));
    again.Send(BlockRequest(1, 2));
    EXPECT_EQ(again.Read(sim::kBlockReplyLength), ExpectedReply(kArchive, 2));
}

TEST(SimNetFaults, ResetAtABlock) {
    // Without "x" and a number the fault has no limit and would strike at each request for block
    // 3.
    Served sim({"--tcp", "0", "--device", "1:generate=5", "--net-fault", "1:block=3:reset"});
    Client client(Bound(sim.url));
    client.Send(BlockRequest(1, 3));
    EXPECT_TRUE(client.Read(1).empty());
    EXPECT_TRUE(client.Closed());
    EXPECT_EQ(client.Error(), ECONNRESET);
}

TEST(SimNetFaults, HangKeepsTheConnectionOpenAndSilent) {
    // RFC 2217 is used here so that the test can also see telnet commands go unanswered, which raw
    // TCP does not have.
    Served sim({"--rfc2217", "0", "--device", "1:generate=5", "--net-fault", "1:block=2x1:hang"});
    Client client(Bound(sim.url));
    client.Send(BlockRequest(1, 1));
    // The server doubles 0xFF in this mode, but the plain frame is compared. That holds as long as
    // block 1 of seed 5 and its CRC contain no 0xFF, so mind this when changing the seed.
    EXPECT_EQ(client.Read(sim::kBlockReplyLength), ExpectedReply(kArchive, 1));
    client.Send(BlockRequest(1, 2));
    EXPECT_TRUE(client.Read(1, kNothingComes).empty());
    // Nothing else is answered either, not even telnet.
    client.Send(Cat({BlockRequest(1, 3), {kIac, kWill, kComPortOption}}));
    EXPECT_TRUE(client.Read(1, kNothingComes).empty());
    EXPECT_FALSE(client.Closed());
    // Closed() reports what earlier reads saw. This looks at the socket once more, without taking
    // a byte from it.
    EXPECT_TRUE(client.OpenAndQuiet());

    // The hung client is still connected, so it is the new connection that ends the hang. The
    // fault was set for one time and is used up, so block 2 comes.
    Client next(Bound(sim.url));
    next.Send(BlockRequest(1, 2));
    EXPECT_EQ(next.Read(sim::kBlockReplyLength), ExpectedReply(kArchive, 2));
}

TEST(SimNetFaults, StaleBytesAtConnectAreTheHeadOfALateReply) {
    Served sim(
        {"--tcp", "0", "--device", "2:generate=5", "--device", "7", "--stale-at-connect", "9"});
    // The second round shows that each new connection gets the stale bytes, not just the first
    // one.
    for (int connection = 0; connection < 2; ++connection) {
        Client client(Bound(sim.url));
        // The late reply is block 64 of device 2, the first of the two devices given.
        const Bytes late = sim::BlockReplyFrame(2, kArchive, 64);
        EXPECT_EQ(client.Read(9), Bytes(late.begin(), late.begin() + 9));
        // The stale bytes have been read in full, so what follows must be a complete reply
        // starting at its first byte.
        client.Send(BlockRequest(2, 1));
        EXPECT_EQ(client.Read(sim::kBlockReplyLength), sim::BlockReplyFrame(2, kArchive, 1));
    }
}

TEST(SimNetFaults, StaleBytesAreEscapedOverRfc2217) {
    Served sim({"--rfc2217", "0", "--device", "1:empty", "--stale-at-connect", "5"});
    Client client(Bound(sim.url));
    // Five bytes are asked for, 01 43 80 FF FF, and each 0xFF is doubled, which makes seven on the
    // wire. The number given to the option counts bytes before the escaping.
    EXPECT_EQ(client.Read(7), (Bytes{1, 0x43, 0x80, 0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST(SimNetFaults, BytePerSegmentDeliversTheWholeReply) {
    // TCP may join small segments on the way, so a client can check only that the bytes are right
    // and complete. The next test counts the writes.
    Served sim({"--tcp", "0", "--baud", "115200", "--device", "1:generate=5", "--net-fault",
                "1:always:byte-segments"});
    Client client(Bound(sim.url));
    for (const int block : {1, 2}) {
        client.Send(BlockRequest(1, block));
        EXPECT_EQ(client.Read(sim::kBlockReplyLength), ExpectedReply(kArchive, block));
    }
}

// In-process, where the writes can be counted.
TEST(SimNetFaults, BytePerSegmentIsAWritePerByte) {
    sim::Simulator simulator(sim::LineSettings{115200, 'N', 1});
    simulator.GetBus().AddDevice(1, kArchive);
    sim::NetOptions options;
    // The rule is for device 1 and block 2, one time, so the request for block 1 shows the normal
    // way of writing for comparison.
    options.faults = {{{1, sim::Trigger::When::Block, 2, 1}, sim::NetFault::BytePerSegment}};
    simulator.StartNetwork(options);
    Client client(Bound(simulator.PortPath()));
    client.Send(BlockRequest(1, 1));
    EXPECT_EQ(client.Read(sim::kBlockReplyLength), ExpectedReply(kArchive, 1));
    // Normally several bytes share a write, so there are fewer writes than the reply has bytes.
    EXPECT_LT(simulator.LastReplyWrites(), sim::kBlockReplyLength);
    client.Send(BlockRequest(1, 2));
    EXPECT_EQ(client.Read(sim::kBlockReplyLength), ExpectedReply(kArchive, 2));
    EXPECT_EQ(simulator.LastReplyWrites(), sim::kBlockReplyLength);
    // Both replies came over one connection: writing byte by byte must not end it.
    EXPECT_EQ(simulator.Connections(), 1);
}

// ---------------------------------------------------------------- RFC 2217

struct TelnetCase {
    const char* name;
    Args args;      // beyond --rfc2217 0
    Bytes request;  // what the client sends
    Bytes answer;   // what the server sends back, exactly
};

// GoogleTest finds this by the argument's type and shows the name of a failing case, not the bytes
// of the struct.
void PrintTo(const TelnetCase& c, std::ostream* os) { *os << c.name; }

// RFC 2217 sends the rate as four bytes with the highest first: 115200 is 0x0001C200, so 00 01 C2
// 00.
Bytes Baud(std::uint32_t baud) {
    return {static_cast<std::uint8_t>(baud >> 24), static_cast<std::uint8_t>(baud >> 16),
            static_cast<std::uint8_t>(baud >> 8), static_cast<std::uint8_t>(baud)};
}

class SimRfc2217 : public ::testing::TestWithParam<TelnetCase> {};

TEST_P(SimRfc2217, AnswersAsAnAccessServer) {
    const TelnetCase& c = GetParam();
    // Port 0 has to be here and not in the cases, which add just the options they are about.
    Args args = {"--rfc2217", "0"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Served sim(args);
    ASSERT_THAT(sim.url, ::testing::StartsWith("rfc2217://127.0.0.1:"));
    Client client(Bound(sim.url));
    client.Send(c.request);
    // Reading exactly as many bytes as expected returns as soon as they are there. If the answer
    // is too short, the read lasts until the guard time ends. Surplus bytes are left for the next
    // check.
    EXPECT_EQ(client.Read(c.answer.size()), c.answer);
    // Nothing more than that.
    EXPECT_TRUE(client.Read(1, milliseconds(300)).empty());
}

// A reply carries the command's number plus 100 and the value now in force, so a refusal is an
// answer with the old value. Baud 12345 is answered with 9600, and a refused stop size of 1 with
// 2. A value of 0 asks and changes nothing. For parity 1 is none, 2 odd, 3 even and 4 mark. WILL
// and DO are answered when they change something, which is why the second WILL gets no reply;
// answering each one could set two peers to confirming each other without end.
const TelnetCase kTelnetCases[] = {
    {"WillComPortIsAnsweredDo", {}, {kIac, kWill, 44}, {kIac, kDo, 44}},
    {"DoComPortIsAnsweredWill", {}, {kIac, kDo, 44}, {kIac, kWill, 44}},
    {"WillTwiceIsAnsweredOnce", {}, {kIac, kWill, 44, kIac, kWill, 44}, {kIac, kDo, 44}},
    {"BinaryBothWays", {}, {kIac, kWill, 0, kIac, kDo, 0}, {kIac, kDo, 0, kIac, kWill, 0}},
    {"EchoAndLinemodeRefused",
     {},
     {kIac, kDo, 1, kIac, kWill, 34},
     {kIac, kWont, 1, kIac, kDont, 34}},
    {"SetBaudRate", {}, Sub(1, Baud(115200)), Sub(101, Baud(115200))},
    {"AskBaudRate", {"--baud", "19200"}, Sub(1, Baud(0)), Sub(101, Baud(19200))},
    {"BaudRateTheLineCannotTake", {}, Sub(1, Baud(12345)), Sub(101, Baud(9600))},
    {"BaudRateRefused", {"--refuse", "baud"}, Sub(1, Baud(115200)), Sub(101, Baud(9600))},
    {"SetDataSize", {}, Sub(2, {8}), Sub(102, {8})},
    {"DataSizeRefused", {"--refuse", "datasize"}, Sub(2, {8}), Sub(102, {7})},
    {"SetParityEven", {}, Sub(3, {3}), Sub(103, {3})},
    {"AskParity", {"--parity", "O"}, Sub(3, {0}), Sub(103, {2})},
    {"ParityRefused", {"--parity", "E", "--refuse", "parity"}, Sub(3, {1}), Sub(103, {3})},
    {"ParityMarkNotTaken", {}, Sub(3, {4}), Sub(103, {1})},
    {"SetStopSizeOne", {}, Sub(4, {1}), Sub(104, {1})},
    {"StopSizeRefused", {"--refuse", "stopsize,parity"}, Sub(4, {1}), Sub(104, {2})},
    {"StopSizeOneAndAHalfNotTaken", {}, Sub(4, {3}), Sub(104, {2})},
    {"NoFlowControl", {}, Sub(5, {1}), Sub(105, {1})},
    {"AskFlowControl", {}, Sub(5, {0}), Sub(105, {1})},
    {"PurgeBoth", {}, Sub(12, {3}), Sub(112, {3})},
    {"Signature", {}, Sub(0, {}), Sub(100, {'o', 'r', 'b', 'i', '3', '-', 's', 'i', 'm'})},
    // A whole negotiation as a client sends it, in one piece.
    {"ClientStart",
     {},
     Cat({{kIac, kWill, 44},
          Sub(1, Baud(9600)),
          Sub(2, {8}),
          Sub(3, {1}),
          Sub(4, {2}),
          Sub(12, {3})}),
     Cat({{kIac, kDo, 44},
          Sub(101, Baud(9600)),
          Sub(102, {8}),
          Sub(103, {1}),
          Sub(104, {2}),
          Sub(112, {3})})},
    // 0xFF in a value is doubled in both directions: 65535 is not a rate.
    {"EscapedValue", {}, Sub(1, Baud(0xFFFF)), Sub(101, Baud(9600))},
};

// The names become part of the test names, so each must be unique and without spaces or dashes.
INSTANTIATE_TEST_SUITE_P(Cases, SimRfc2217, ::testing::ValuesIn(kTelnetCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SimRfc2217Data, ABlockFullOf0xFFComesEscapedAndARequestMayBeEscaped) {
    Served sim({"--rfc2217", "0", "--device", "1:empty"});
    Client client(Bound(sim.url));
    client.Send(BlockRequest(1, 1));
    const Bytes reply = sim::BlockReplyFrame(1, sim::EmptyArchive(), 1);
    const Bytes onTheWire = Escaped(reply);
    // An empty archive's 128 data bytes are all 0xFF and double to 256, with 3 bytes before and 2
    // after. It is a lower limit because a CRC byte may be 0xFF as well. The check makes sure the
    // test really exercises the escaping.
    ASSERT_GE(onTheWire.size(), 3u + 2 * 128 + 2);
    EXPECT_EQ(client.Read(onTheWire.size()), onTheWire);

    // Block 255 is asked for with its 0xFF doubled, and refused as such.
    client.Send(Escaped(BlockRequest(1, 255)));
    // A refusal carries the function with its top bit set, 0x43 becoming 0xC3, then the reason and
    // the CRC.
    Bytes refusal = {1, 0xC3, sim::kExceptionBadBlock};
    sim::AppendCrc(refusal);
    EXPECT_EQ(client.Read(Escaped(refusal).size()), Escaped(refusal));
}

TEST(SimRfc2217Data, PacedAtTheSpeedTheClientSetUntilItsConnectionEnds) {
    // These are the settings the line must return to when the client that changed them has gone.
    sim::Simulator simulator(sim::LineSettings{9600, 'N', 2});
    simulator.GetBus().AddDevice(1, kArchive);
    sim::NetOptions options;
    options.protocol = sim::NetProtocol::Rfc2217;
    simulator.StartNetwork(options);
    {
        Client client(Bound(simulator.PortPath()));
        // The line set and a request in one piece: the request is paced at
        // the new line.
        client.Send(Cat({Sub(1, Baud(115200)), Sub(3, {3}), Sub(4, {1}), BlockRequest(1, 4)}));
        // The acknowledgements must come in the order of the commands and before the reply, as all
        // four were sent in one piece.
        const Bytes acks = Cat({Sub(101, Baud(115200)), Sub(103, {3}), Sub(104, {1})});
        EXPECT_EQ(client.Read(acks.size()), acks);
        EXPECT_EQ(client.Read(Escaped(ExpectedReply(kArchive, 4)).size()),
                  Escaped(ExpectedReply(kArchive, 4)));
        // This has to be checked inside the block: the client's connection ends with it, and the
        // line does not keep these settings.
        EXPECT_EQ(simulator.Line(), (sim::LineSettings{115200, 'E', 1}));
    }
    Client next(Bound(simulator.PortPath()));
    // A rate of 0 asks for the current one, so the second client sees the speed without setting
    // it.
    next.Send(Sub(1, Baud(0)));
    EXPECT_EQ(next.Read(Sub(101, Baud(9600)).size()), Sub(101, Baud(9600)));
    // Parity and stop bits must be back too, and the question about the rate must not have changed
    // the line.
    EXPECT_EQ(simulator.Line(), (sim::LineSettings{9600, 'N', 2}));
}

TEST(SimRfc2217Data, PurgeDropsTheReplyUnderWay) {
    // At 110 baud a reply takes seconds: the purge comes in the middle.
    Served sim({"--rfc2217", "0", "--baud", "110", "--device", "1:generate=5"});
    Client client(Bound(sim.url));
    client.Send(BlockRequest(1, 1));
    const Bytes reply = ExpectedReply(kArchive, 1);
    // Reading three bytes first proves that the reply has started, so the purge meets it half sent
    // and not still waiting.
    ASSERT_EQ(client.Read(3), Bytes(reply.begin(), reply.begin() + 3));
    client.Send(Sub(12, {1}));
    // The acknowledgement comes, and after it nothing of the old reply.
    Bytes rest;
    const Bytes ack = Sub(112, {1});
    // Reply bytes already on the way may come before the acknowledgement, and their number varies.
    // So the end of what was read is compared with it, not the beginning.
    while (rest.size() < ack.size() ||
           !std::equal(ack.begin(), ack.end(), rest.end() - static_cast<long>(ack.size()))) {
        // One byte at a time, so that nothing after the acknowledgement is taken in and hidden
        // from the last check.
        const Bytes more = client.Read(1);
        ASSERT_EQ(more.size(), 1u) << "no acknowledgement of the purge";
        rest.push_back(more[0]);
    }
    // Had the whole reply been sent, `rest` would hold its other 130 bytes and the 7 of the
    // acknowledgement, more than the 133 of a reply. Staying below that shows the reply was cut.
    EXPECT_LT(rest.size(), reply.size());
    EXPECT_TRUE(client.Read(1, kNothingComes).empty());
}

// The codec alone: a command split over pieces, byte by byte.
TEST(ComPortServer, CommandsSpanPieces) {
    sim::ComPortServer server(sim::LineSettings{});
    const Bytes stream = Cat({{kIac, kWill, 44}, Sub(1, Baud(57600)), {1, kIac, kIac, 2}});
    sim::ComPortServer::Input input;
    // The server has to remember an unfinished command or a lone IAC from one call to the next.
    // Take adds to `input` and does not clear it, so the results of all the calls gather there.
    for (const std::uint8_t byte : stream) server.Take(Bytes{byte}, input);
    // The doubled 0xFF came in two separate pieces and must still be one data byte, not the start
    // of a command.
    EXPECT_EQ(input.data, (Bytes{1, 0xFF, 2}));
    EXPECT_EQ(input.answer, Cat({{kIac, kDo, 44}, Sub(101, Baud(57600))}));
    // The change was seen well before the last byte, so the flag must survive the later calls.
    EXPECT_TRUE(input.lineChanged);
    EXPECT_EQ(server.Line().baud, 57600);
}

TEST(ComPortServer, PurgeOfTransmitDropsTheDataBeforeIt) {
    sim::ComPortServer server(sim::LineSettings{});
    sim::ComPortServer::Input input;
    // Value 2 purges the transmit side. The bytes 1 and 2 came before it and are dropped, while 3
    // came after it and is kept.
    server.Take(Cat({{1, 2}, Sub(12, {2}), {3}}), input);
    EXPECT_EQ(input.data, Bytes{3});
    EXPECT_TRUE(input.purgeTransmit);
    EXPECT_FALSE(input.purgeReceived);
    // A purge is not a setting, so the line must not be reported as changed.
    EXPECT_FALSE(input.lineChanged);
}

TEST(NetFaultTable, RequestBeatsBlockBeatsAlwaysAndCountsRun) {
    using W = sim::Trigger::When;
    // A rule holds the device, the kind of trigger, its number and how many times it applies, with
    // -1 for no limit. The rules stand in the reverse order of their priority, so a table that
    // took the first match would fail.
    sim::NetFaultTable table({{{1, W::Always, 0, -1}, sim::NetFault::BytePerSegment},
                              {{1, W::Block, 5, 2}, sim::NetFault::Close},
                              {{1, W::Request, 2, -1}, sim::NetFault::Hang},
                              {{2, W::Block, 5, -1}, sim::NetFault::Reset}});
    EXPECT_EQ(table.Choose(1, 5), sim::NetFault::Close);           // request 1
    // The block rule matches here too but is passed over, and that must not use up one of its two
    // times. The next call still gets Close.
    EXPECT_EQ(table.Choose(1, 5), sim::NetFault::Hang);            // request 2, used once
    EXPECT_EQ(table.Choose(1, 5), sim::NetFault::Close);           // the second time of two
    EXPECT_EQ(table.Choose(1, 5), sim::NetFault::BytePerSegment);  // the block's count is out
    // A request that names no block cannot match a block rule, so the rule for always is what
    // remains.
    EXPECT_EQ(table.Choose(1, std::nullopt), sim::NetFault::BytePerSegment);
    // Device 2 has just the rule for block 5, and the rules of device 1 must not reach it.
    EXPECT_EQ(table.Choose(2, 4), std::nullopt);
    EXPECT_EQ(table.Choose(2, 5), sim::NetFault::Reset);
    // With -1 as its count the rule applies again and is not used up.
    EXPECT_EQ(table.Choose(2, 5), sim::NetFault::Reset);
    EXPECT_EQ(table.Choose(3, 5), std::nullopt);
}

// ---------------------------------------------------------------- options

TEST(SimNetOptions, Parse) {
    const sim::Options o =
        sim::ParseOptions({"--rfc2217", "0.0.0.0:4001", "--refuse", "baud,parity", "--refuse",
                           "stopsize", "--stale-at-connect", "133", "--net-fault",
                           "1:block=20x1:close", "--net-fault", "1:request=3:hang", "--net-fault",
                           "1:always:byte-segments", "--net-fault", "1:block=2:reset"});
    ASSERT_TRUE(o.network);
    EXPECT_EQ(o.network->protocol, sim::NetProtocol::Rfc2217);
    EXPECT_EQ(o.network->address, (sim::NetAddress{"0.0.0.0", 4001}));
    // A list in one --refuse and a second --refuse add up to one set.
    EXPECT_EQ(o.network->refused, (std::set{sim::ComSetting::Baud, sim::ComSetting::Parity,
                                            sim::ComSetting::StopSize}));
    // 133 is the length of a whole block reply and the largest number accepted; 134 is refused
    // below.
    EXPECT_EQ(o.network->staleBytes, 133);
    using W = sim::Trigger::When;
    // The rules keep the order of the command line. "x1" becomes a count of 1, a missing one
    // becomes -1, and "always" has no number and gets 0.
    EXPECT_THAT(o.network->faults,
                ::testing::ElementsAre(
                    sim::NetFaultRule{{1, W::Block, 20, 1}, sim::NetFault::Close},
                    sim::NetFaultRule{{1, W::Request, 3, -1}, sim::NetFault::Hang},
                    sim::NetFaultRule{{1, W::Always, 0, -1}, sim::NetFault::BytePerSegment},
                    sim::NetFaultRule{{1, W::Block, 2, -1}, sim::NetFault::Reset}));
    // A port with no host, with or without the colon, must not open the simulator to other
    // machines, so it means loopback.
    EXPECT_EQ(sim::ParseOptions({"--tcp", "4001"}).network->address,
              (sim::NetAddress{"127.0.0.1", 4001}));
    EXPECT_EQ(sim::ParseOptions({"--tcp", ":4001"}).network->address,
              (sim::NetAddress{"127.0.0.1", 4001}));
    // The brackets belong to the written form and are not part of the host. Port 0 is valid and
    // asks for a free one.
    EXPECT_EQ(sim::ParseOptions({"--tcp=[::1]:0"}).network->address, (sim::NetAddress{"::1", 0}));
    EXPECT_EQ(sim::ParseOptions({"--tcp", "localhost:7"}).network->protocol, sim::NetProtocol::Raw);
    EXPECT_FALSE(sim::ParseOptions({}).network);
}

class SimNetBadOptions : public ::testing::TestWithParam<Args> {};

TEST_P(SimNetBadOptions, AreRefused) {
    EXPECT_THROW(sim::ParseOptions(GetParam()), sim::UsageError);
}

// The address cases lack a port or a host, or have a port out of range. In "::1:4001" the port
// cannot be told from the address, so IPv6 needs brackets. Next come two lines chosen at once, and
// options that need a network mode, or RFC 2217 for --refuse. The last ones have bad numbers or
// names: 134 stale bytes where a reply has 133, block 65 of 64, a fault the network does not know,
// and device 2, which is not set up, while device 1 is there without --device.
INSTANTIATE_TEST_SUITE_P(
    Args, SimNetBadOptions,
    ::testing::Values(
        Args{"--tcp"}, Args{"--tcp", ""}, Args{"--tcp", "host"}, Args{"--tcp", "host:"},
        Args{"--tcp", "host:65536"}, Args{"--tcp", "host:-1"}, Args{"--tcp", "::1:4001"},
        Args{"--tcp", "[::1]4001"}, Args{"--tcp", "[]:4001"}, Args{"--tcp", "my host:4001"},
        Args{"--tcp", "0", "--rfc2217", "0"}, Args{"--tcp", "0", "--tcp", "1"},
        Args{"--tcp", "0", "--pty"}, Args{"--rfc2217", "0", "--port", "/dev/ttyS0"},
        Args{"--tcp", "0", "--refuse", "parity"}, Args{"--rfc2217", "0", "--refuse", "flow"},
        Args{"--rfc2217", "0", "--refuse", "baud,"}, Args{"--stale-at-connect", "5"},
        Args{"--net-fault", "1:always:close"}, Args{"--tcp", "0", "--stale-at-connect", "0"},
        Args{"--tcp", "0", "--stale-at-connect", "134"},
        Args{"--tcp", "0", "--net-fault", "2:always:close"},
        Args{"--tcp", "0", "--net-fault", "1:always:silence"},
        Args{"--tcp", "0", "--net-fault", "1:block=65:close"},
        Args{"--tcp", "0", "--net-fault", "1:close"}));

}  // namespace
