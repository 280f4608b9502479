// The simulator's bus logic, without a line: what each frame is answered
// with, which frames are ignored, every fault, and the archive helpers.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "platform/baud_rates.h"
#include "sim/simulator.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using sim::Fault;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// A table-driven CRC-16/MODBUS written apart from the simulator's bitwise
// one, so that the two check each other.
std::uint16_t TableCrc(const Bytes& bytes) {
    // The table is built by the lambda on the first call and then kept, so later calls pay one
    // lookup per byte.
    static const auto table = [] {
        std::array<std::uint16_t, 256> t{};
        for (unsigned i = 0; i < 256; ++i) {
            std::uint16_t v = static_cast<std::uint16_t>(i);
            // Eight shifts reduce the index to its remainder: a set low bit means shift and XOR
            // with 0xA001, the bit-reversed polynomial. For i = 1 the value goes 0xA001, 0xF001,
            // 0xD801 and so on, and ends at 0xC0C1.
            for (int k = 0; k < 8; ++k) v = (v & 1) ? (v >> 1) ^ 0xA001 : v >> 1;
            t[i] = v;
        }
        return t;
    }();
    std::uint16_t crc = 0xFFFF;
    // The low byte of the running CRC, mixed with the input byte, picks the entry, and the high
    // byte moves down. With no input the start value 0xFFFF comes back unchanged, which the Empty
    // vector below relies on.
    for (std::uint8_t b : bytes) crc = (crc >> 8) ^ table[(crc ^ b) & 0xFF];
    return crc;
}

Bytes WithCrc(Bytes frame) {
    const std::uint16_t crc = TableCrc(frame);
    // The low byte goes first on the line. For 01 43 00 01 the CRC is 0xCC31, so the frame ends in
    // 31 CC; swapping these two pushes would make the simulator ignore the frames built here.
    frame.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    frame.push_back(static_cast<std::uint8_t>(crc >> 8));
    return frame;
}

Bytes BlockRequest(std::uint8_t address, int block) {
    // A block request is four bytes plus CRC, six in all. The block number is not checked here, so
    // tests can ask for 0, 65 or 99; it is cut to one byte, so 256 would turn into 0.
    return WithCrc({address, 0x43, 0x00, static_cast<std::uint8_t>(block)});
}

bool TableCrcValid(const Bytes& frame) {
    // Two CRC bytes need at least one byte before them. The check also keeps end() - 2 and size()
    // - 2 below from running off a short frame.
    if (frame.size() < 3) return false;
    const std::uint16_t crc = TableCrc(Bytes(frame.begin(), frame.end() - 2));
    return frame[frame.size() - 2] == (crc & 0xFF) && frame.back() == (crc >> 8);
}

// ---------------------------------------------------------------- CRC

struct CrcVector {
    const char* name;
    Bytes bytes;
    // The expected CRC is held as two bytes in line order, low first, so a vector can be compared
    // with a frame dump without swapping.
    std::uint8_t low;
    std::uint8_t high;
};

// GoogleTest finds this overload through the type's namespace and prints the name in failure
// messages instead of a dump of the struct's bytes.
void PrintTo(const CrcVector& c, std::ostream* os) { *os << c.name; }

class CrcVectors : public ::testing::TestWithParam<CrcVector> {};

TEST_P(CrcVectors, MatchesPublishedValue) {
    const CrcVector& v = GetParam();
    const std::uint16_t crc = sim::Crc16(v.bytes);
    EXPECT_EQ(crc & 0xFF, v.low);
    EXPECT_EQ(crc >> 8, v.high);
    // The second implementation must agree on the same input. If this fails while the two checks
    // above pass, the table code in this file is the one to look at.
    EXPECT_EQ(TableCrc(v.bytes), crc);
}

// The last argument turns the name field into the test name, so a name must be unique within the
// suite and hold nothing but letters, digits and underscores. The same holds for the other suites
// below.
INSTANTIATE_TEST_SUITE_P(
    Modbus, CrcVectors,
    ::testing::Values(
        CrcVector{"Ascii123456789", {'1', '2', '3', '4', '5', '6', '7', '8', '9'}, 0x37, 0x4B},
        CrcVector{"ReadHolding_01_03_0000_0001", {0x01, 0x03, 0x00, 0x00, 0x00, 0x01}, 0x84, 0x0A},
        CrcVector{"WriteSingle_11_06_0001_0003", {0x11, 0x06, 0x00, 0x01, 0x00, 0x03}, 0x9A, 0x9B},
        CrcVector{"BlockRequest_01_43_00_01", {0x01, 0x43, 0x00, 0x01}, 0x31, 0xCC},
        CrcVector{"Empty", {}, 0xFF, 0xFF}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Crc, ValidAndAppendAgree) {
    Bytes frame = {0x01, 0x43, 0x00, 0x01};
    sim::AppendCrc(frame);
    EXPECT_THAT(frame, ElementsAre(0x01, 0x43, 0x00, 0x01, 0x31, 0xCC));
    EXPECT_TRUE(sim::CrcValid(frame));
    // Flipping the lowest bit of the last byte turns CC into CD, so a single wrong bit in the high
    // CRC byte has to be noticed.
    frame[5] ^= 1;
    EXPECT_FALSE(sim::CrcValid(frame));
}

// ---------------------------------------------------------------- block replies

TEST(Bus, AnswersEveryBlockWithItsRecordsAndAValidCrc) {
    sim::Bus bus;
    const sim::Archive archive = sim::GenerateArchive(7);
    // The reference is kept and read after the loop, so the device has to stay in the bus, at the
    // same place, while requests are answered.
    sim::Device& device = bus.AddDevice(3, archive);
    for (int block = 1; block <= sim::kBlockCount; ++block) {
        SCOPED_TRACE(block);
        const sim::Reply reply = bus.Answer(BlockRequest(3, block));
        // 133 is 3 head bytes, 128 data bytes and 2 CRC bytes. This is an ASSERT because the
        // iterator arithmetic below would leave the vector if the reply were shorter.
        ASSERT_EQ(reply.bytes.size(), 133u);
        EXPECT_THAT(Bytes(reply.bytes.begin(), reply.bytes.begin() + 3),
                    ElementsAre(0x03, 0x43, 0x80));
        // Device order: block n holds records (n-1)*16 .. (n-1)*16+15.
        EXPECT_TRUE(std::equal(reply.bytes.begin() + 3, reply.bytes.begin() + 131,
                               archive.begin() + (block - 1) * 128));
        EXPECT_TRUE(TableCrcValid(reply.bytes));
        // Without a fault the reply carries no timing of its own: no wait before the first byte
        // and no pause inside the frame.
        EXPECT_EQ(reply.delay.count(), 0);
        EXPECT_EQ(reply.gap.count(), 0);
    }
    EXPECT_EQ(device.ValidRequests(), 64);
    std::vector<int> expected(64);
    // Blocks must be logged in the order they were asked for, 1 to 64, so the expected list is a
    // plain count upwards and not a set.
    for (int i = 0; i < 64; ++i) expected[static_cast<std::size_t>(i)] = i + 1;
    EXPECT_EQ(device.RequestedBlocks(), expected);
}

struct FrameCase {
    const char* name;
    // The frame is stored complete with its CRC, right or wrong, so a case can hold damaged bytes
    // that the helpers above would not produce.
    Bytes frame;
    Bytes reply;  // empty: no reply
};

void PrintTo(const FrameCase& c, std::ostream* os) { *os << c.name; }

class BusFrames : public ::testing::TestWithParam<FrameCase> {};

TEST_P(BusFrames, Answer) {
    sim::Bus bus;
    // Each case gets a new bus with a single device at address 1, so no counter or fault can carry
    // over from one case to the next.
    bus.AddDevice(1);
    EXPECT_EQ(bus.Answer(GetParam().frame).bytes, GetParam().reply);
}

// An exception reply is the address, the function with its top bit set and a code: 0x43 becomes
// 0xC3 and 0x03 becomes 0x83. The code is 1 for an unknown function, 2 for a block outside 1 to 64
// and 3 for a request of the wrong shape. Functions 69 and 70 get no reply even with a good CRC.
// BadCrc and OneCrcByteRight each spoil a different CRC byte, so a check that compares just one of
// them fails a case.
INSTANTIATE_TEST_SUITE_P(
    Requests, BusFrames,
    ::testing::Values(
        FrameCase{"BlockZeroIsOutOfRange", BlockRequest(1, 0), WithCrc({0x01, 0xC3, 0x02})},
        FrameCase{"Block65IsOutOfRange", BlockRequest(1, 65), WithCrc({0x01, 0xC3, 0x02})},
        FrameCase{"BlockRequestWithFirstDataByteNotZero", WithCrc({0x01, 0x43, 0x01, 0x01}),
                  WithCrc({0x01, 0xC3, 0x03})},
        FrameCase{"BlockRequestOfWrongLength", WithCrc({0x01, 0x43, 0x00}),
                  WithCrc({0x01, 0xC3, 0x03})},
        FrameCase{"UnknownFunction", WithCrc({0x01, 0x03, 0x00, 0x00, 0x00, 0x01}),
                  WithCrc({0x01, 0x83, 0x01})},
        FrameCase{"Function69", WithCrc({0x01, 0x45, 1, 2, 3, 4, 5}), {}},
        FrameCase{"Function70ToOwnAddress", WithCrc({0x01, 0x46}), {}},
        FrameCase{"BadCrc", {0x01, 0x43, 0x00, 0x01, 0x31, 0xCD}, {}},
        FrameCase{"OneCrcByteRight", {0x01, 0x43, 0x00, 0x01, 0x30, 0xCC}, {}},
        FrameCase{"ForeignAddress", BlockRequest(2, 1), {}},
        FrameCase{"TooShort", {0x01, 0x43, 0x00}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Bus, IgnoredFramesAreNotCountedByAnyDevice) {
    sim::Bus bus;
    sim::Device& device = bus.AddDevice(1);
    // The right ending is 31 CC; with CD the frame fails its CRC and is ignored before its address
    // matters.
    bus.Answer(Bytes{0x01, 0x43, 0x00, 0x01, 0x31, 0xCD});
    bus.Answer(BlockRequest(2, 1));
    EXPECT_EQ(device.ValidRequests(), 0);
    EXPECT_TRUE(device.RequestedBlocks().empty());
    // Both frames count as ignored, though for different reasons: the first has a bad CRC, the
    // second is valid but no device has address 2. The frame log below holds just the second.
    EXPECT_EQ(bus.IgnoredFrames(), 2);
    EXPECT_TRUE(bus.Frames().size() == 1u);  // the foreign-address frame was valid
}

TEST(Bus, BroadcastClockIsKeptAndNotAnswered) {
    sim::Bus bus;
    sim::Device& device = bus.AddDevice(1);
    // Address 0 is the broadcast address and 0x46 is function 70. The five bytes after them are
    // kept as the clock in the order they came, with no conversion.
    const sim::Reply reply = bus.Answer(WithCrc({0x00, 0x46, 30, 15, 10, 24, 12}));
    EXPECT_TRUE(reply.bytes.empty());
    EXPECT_EQ(bus.BroadcastFrames(), 1);
    ASSERT_TRUE(bus.LastClock().has_value());
    EXPECT_THAT(*bus.LastClock(), ElementsAre(30, 15, 10, 24, 12));
    // A broadcast does not add to a device's request count, so it cannot shift the request numbers
    // that SetRequestFault goes by.
    EXPECT_EQ(device.ValidRequests(), 0);
}

TEST(Bus, DeviceAddressesAreChecked) {
    sim::Bus bus;
    // Device addresses run from 1 to 31: 0 is taken by broadcasts and 32 is the first value past
    // the end. An address in use is refused as well, so adding a device cannot silently replace
    // another.
    EXPECT_THROW(bus.AddDevice(0), std::invalid_argument);
    EXPECT_THROW(bus.AddDevice(32), std::invalid_argument);
    bus.AddDevice(31);
    EXPECT_THROW(bus.AddDevice(31), std::invalid_argument);
    EXPECT_NE(bus.Find(31), nullptr);
    // Find reports an unknown or removed address with a null pointer and not with an exception, so
    // callers have to test the result.
    EXPECT_EQ(bus.Find(30), nullptr);
    bus.RemoveDevice(31);
    EXPECT_EQ(bus.Find(31), nullptr);
}

TEST(Bus, EachDeviceAnswersWithItsOwnAddressAndArchive) {
    sim::Bus bus;
    const sim::Archive a = sim::GenerateArchive(1);
    const sim::Archive b = sim::GenerateArchive(2);
    bus.AddDevice(1, a);
    bus.AddDevice(31, b);
    const Bytes first = bus.Answer(BlockRequest(1, 2)).bytes;
    const Bytes second = bus.Answer(BlockRequest(31, 2)).bytes;
    ASSERT_EQ(first.size(), 133u);
    ASSERT_EQ(second.size(), 133u);
    EXPECT_EQ(first[0], 1);
    EXPECT_EQ(second[0], 31);
    // Block 2 begins at archive byte 128, that is at record 16. The last two reply bytes are the
    // CRC and are left out of the comparison.
    EXPECT_TRUE(std::equal(first.begin() + 3, first.end() - 2, a.begin() + 128));
    EXPECT_TRUE(std::equal(second.begin() + 3, second.end() - 2, b.begin() + 128));
}

// ---------------------------------------------------------------- faults

Bytes GoodReply(const sim::Archive& archive, int block) {
    Bytes reply = {0x01, 0x43, 0x80};
    // Block n is the archive bytes from (n - 1) * 128 up to n * 128: block 1 gives 0 to 127, block
    // 64 gives 8064 to 8191. The block must be 1 to 64, since nothing here checks it, and the
    // address is fixed at 1, so the result fits a device at address 1 alone.
    reply.insert(reply.end(), archive.begin() + (block - 1) * 128, archive.begin() + block * 128);
    return WithCrc(reply);
}

struct FaultCase {
    const char* name;
    Fault fault;
    // Checks the reply to block 1 against the good one.
    std::function<void(const sim::Reply&, const Bytes& good)> check;
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class Faults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(Faults, SpoilTheBlockReplyAsNamed) {
    sim::Bus bus;
    const sim::Archive archive = sim::GenerateArchive(3);
    // SetFault applies to whatever the device answers, so it must be set before the request below.
    // The expected reply is built from the same archive, which leaves the fault as the sole source
    // of a difference.
    bus.AddDevice(1, archive).SetFault(GetParam().fault);
    GetParam().check(bus.Answer(BlockRequest(1, 1)), GoodReply(archive, 1));
}

using std::chrono::microseconds;

// Each case states what its fault changes and, where it matters, what it must leave alone. In a
// block reply byte 1 is the function, bytes 3 to 130 are data, byte 131 is the low CRC byte and
// byte 132 the high one. A Partial length beyond the 133 bytes of the reply cuts nothing.
INSTANTIATE_TEST_SUITE_P(
    Kinds, Faults,
    ::testing::
        Values(
            FaultCase{"None", Fault::None(),
                      [](const sim::Reply& r, const Bytes& good) { EXPECT_EQ(r.bytes, good); }},
            FaultCase{"Silence", Fault::Silence(),
                      [](const sim::Reply& r, const Bytes&) { EXPECT_TRUE(r.bytes.empty()); }},
            FaultCase{"HeadOnly", Fault::HeadOnly(),
                      [](const sim::Reply& r, const Bytes&) {
                          EXPECT_THAT(r.bytes, ElementsAre(0x01, 0x43, 0x80));
                      }},
            FaultCase{"Partial", Fault::Partial(50),
                      [](const sim::Reply& r, const Bytes& good) {
                          EXPECT_EQ(r.bytes, Bytes(good.begin(), good.begin() + 50));
                      }},
            FaultCase{"PartialLongerThanReply", Fault::Partial(500),
                      [](const sim::Reply& r, const Bytes& good) { EXPECT_EQ(r.bytes, good); }},
            FaultCase{"BadCrcBoth", Fault::BadCrc(),
                      [](const sim::Reply& r, const Bytes& good) {
                          ASSERT_EQ(r.bytes.size(), good.size());
                          // The data must arrive intact, so that a reader which skips the CRC
                          // check would accept the reply.
                          EXPECT_TRUE(std::equal(good.begin(), good.end() - 2, r.bytes.begin()));
                          EXPECT_NE(r.bytes[131], good[131]);
                          EXPECT_NE(r.bytes[132], good[132]);
                          EXPECT_FALSE(TableCrcValid(r.bytes));
                      }},
            FaultCase{"BadCrcLowByteOnly", Fault::BadCrc(sim::CrcDamage::LowByte),
                      [](const sim::Reply& r, const Bytes& good) {
                          ASSERT_EQ(r.bytes.size(), good.size());
                          EXPECT_NE(r.bytes[131], good[131]);
                          // One CRC byte stays right on purpose: a reader that compares just the
                          // high byte would take this reply as good. The next case does the same
                          // for the low byte.
                          EXPECT_EQ(r.bytes[132], good[132]);
                      }},
            FaultCase{"BadCrcHighByteOnly", Fault::BadCrc(sim::CrcDamage::HighByte),
                      [](const sim::Reply& r, const Bytes& good) {
                          ASSERT_EQ(r.bytes.size(), good.size());
                          EXPECT_EQ(r.bytes[131], good[131]);
                          EXPECT_NE(r.bytes[132], good[132]);
                      }},
            FaultCase{"ForeignFunction", Fault::ForeignFunction(0x11),
                      [](const sim::Reply& r, const Bytes& good) {
                          ASSERT_EQ(r.bytes.size(), good.size());
                          EXPECT_EQ(r.bytes[1], 0x11);
                          EXPECT_TRUE(
                              std::equal(good.begin() + 2, good.end() - 2, r.bytes.begin() + 2));
                          // Only the function is wrong: the CRC matches it.
                          EXPECT_TRUE(TableCrcValid(r.bytes));
                      }},
            FaultCase{"ExceptionBusy", Fault::ExceptionReply(6),
                      [](const sim::Reply& r, const Bytes&) {
                          // By default the exception comes as three bare bytes without a CRC. The
                          // Whole form below adds the CRC and makes it five bytes.
                          EXPECT_THAT(r.bytes, ElementsAre(0x01, 0xC3, 0x06));
                      }},
            FaultCase{"ExceptionWhole", Fault::ExceptionReply(6, sim::ExceptionForm::Whole),
                      [](const sim::Reply& r, const Bytes&) {
                          EXPECT_EQ(r.bytes, WithCrc({0x01, 0xC3, 0x06}));
                      }},
            FaultCase{"ExceptionCodeZeroIsAWholeFrame", Fault::ExceptionReply(0),
                      [](const sim::Reply& r, const Bytes&) {
                          // Code 0 is the exception to the default form: it gets its CRC although
                          // Whole was not asked for.
                          EXPECT_EQ(r.bytes, WithCrc({0x01, 0xC3, 0x00}));
                      }},
            FaultCase{"Trickle", Fault::Trickle(microseconds(5000), 3),
                      [](const sim::Reply& r, const Bytes& good) {
                          EXPECT_EQ(r.bytes, good);
                          EXPECT_EQ(r.gap, microseconds(5000));
                          // The pause starts after the first three bytes, the head of the reply.
                          // The bytes themselves are unchanged; gap and gapFrom just describe how
                          // they are to be sent.
                          EXPECT_EQ(r.gapFrom, 3);
                          EXPECT_EQ(r.delay.count(), 0);
                      }},
            FaultCase{"Delay", Fault::Delay(microseconds(2000)),
                      [](const sim::Reply& r, const Bytes& good) {
                          EXPECT_EQ(r.bytes, good);
                          EXPECT_EQ(r.delay, microseconds(2000));
                          EXPECT_EQ(r.gap.count(), 0);
                      }},
            FaultCase{
                "HangUp",
                Fault::HangUp(),
                [](const sim::Reply& r, const Bytes&) {
                    EXPECT_TRUE(r.bytes.empty());
                    // A hang-up has no bytes, just as silence has none, so the flag is what tells
                    // the two apart.
                    EXPECT_TRUE(r.hangUp);
                }}),
    [](const auto& info) { return std::string(info.param.name); });

// Replies that pass the CRC and still are no block of the device asked.
INSTANTIATE_TEST_SUITE_P(
    NotABlock, Faults,
    ::testing::Values(FaultCase{"ForeignAddressIsTheNextDevice", Fault::ForeignAddress(),
                                [](const sim::Reply& r, const Bytes& good) {
                                    ASSERT_EQ(r.bytes.size(), good.size());
                                    // With no address given the fault uses the device's own
                                    // address plus one, here 1 + 1 = 2. The CRC is computed after
                                    // the change, so the address is the sole sign that the reply
                                    // is wrong.
                                    EXPECT_EQ(r.bytes[0], 0x02);
                                    EXPECT_TRUE(std::equal(good.begin() + 1, good.end() - 2,
                                                           r.bytes.begin() + 1));
                                    EXPECT_TRUE(TableCrcValid(r.bytes));
                                }},
                      FaultCase{"ForeignAddressGiven", Fault::ForeignAddress(0x1F),
                                [](const sim::Reply& r, const Bytes& good) {
                                    ASSERT_EQ(r.bytes.size(), good.size());
                                    EXPECT_EQ(r.bytes[0], 0x1F);
                                    EXPECT_TRUE(TableCrcValid(r.bytes));
                                }},
                      FaultCase{
                          "ShortCountCarriesThatManyDataBytes", Fault::ShortCount(2),
                          [](const sim::Reply& r, const Bytes& good) {
                              // The count byte and the data shrink together: count 2, the first
                              // two data bytes and a new CRC make a consistent frame of 7 bytes.
                              // With count 0 the frame is 5 bytes.
                              EXPECT_EQ(r.bytes, WithCrc({0x01, 0x43, 0x02, good[3], good[4]}));
                          }},
                      FaultCase{"ShortCountZero", Fault::ShortCount(0),
                                [](const sim::Reply& r, const Bytes&) {
                                    EXPECT_EQ(r.bytes, WithCrc({0x01, 0x43, 0x00}));
                                }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FaultKinds, ForeignAddressAfterTheLastDeviceIsTheFirst) {
    sim::Bus bus;
    bus.AddDevice(31).SetFault(Fault::ForeignAddress());
    const sim::Reply reply = bus.Answer(BlockRequest(31, 1));
    ASSERT_EQ(reply.bytes.size(), 133u);
    // 31 is the highest address, so the next one wraps to 1 and not to 32, which no device can
    // have, or to 0, which means broadcast.
    EXPECT_EQ(reply.bytes[0], 0x01);
    EXPECT_TRUE(TableCrcValid(reply.bytes));
}

TEST(FaultChoice, RequestNumberCountsEveryValidFrameAndIsUsedOnce) {
    sim::Bus bus;
    sim::Device& device = bus.AddDevice(1);
    device.SetRequestFault(2, Fault::Silence());
    // Request 3 is given a fault as well, to show below exactly which frames take a number.
    device.SetRequestFault(3, Fault::Silence());
    EXPECT_FALSE(bus.Answer(BlockRequest(1, 1)).bytes.empty());
    // Request 2 is a function 69 frame: it has no reply to spoil, but it
    // still uses its number.
    EXPECT_TRUE(bus.Answer(WithCrc({0x01, 0x45, 0, 0, 0, 0, 0})).bytes.empty());
    EXPECT_TRUE(bus.Answer(BlockRequest(1, 1)).bytes.empty());
    // Frames with a bad CRC or another address do not count.
    bus.Answer(Bytes{0x01, 0x43, 0x00, 0x01, 0x00, 0x00});
    bus.Answer(BlockRequest(2, 1));
    // This is request 4, which has no fault. Had the function 69 frame not taken number 2, the
    // block request after it would still be silent as number 2, but this one would be number 3 and
    // silent too.
    EXPECT_FALSE(bus.Answer(BlockRequest(1, 1)).bytes.empty());
    // The count proves that the two ignored frames took no number: with them it would be 6, and
    // the reply above would look the same.
    EXPECT_EQ(device.ValidRequests(), 4);
}

TEST(FaultChoice, BlockFaultForTheFirstTimesOnly) {
    sim::Bus bus;
    sim::Device& device = bus.AddDevice(1);
    // The third argument limits how often the fault is used. The two silent replies to block 5
    // spend it and the third request is answered in full; asking for block 4 first does not use it
    // up.
    device.SetBlockFault(5, Fault::Silence(), 2);
    EXPECT_FALSE(bus.Answer(BlockRequest(1, 4)).bytes.empty());
    EXPECT_TRUE(bus.Answer(BlockRequest(1, 5)).bytes.empty());
    EXPECT_TRUE(bus.Answer(BlockRequest(1, 5)).bytes.empty());
    EXPECT_EQ(bus.Answer(BlockRequest(1, 5)).bytes.size(), 133u);
    // Requests that were met with silence are logged too, so a test can count a reader's retries
    // here.
    EXPECT_EQ(device.RequestedBlocks(), (std::vector<int>{4, 5, 5, 5}));
}

TEST(FaultChoice, BlockFaultEveryTime) {
    sim::Bus bus;
    sim::Device& device = bus.AddDevice(1);
    device.SetBlockFault(64, Fault::HeadOnly());
    // Without a count the fault does not wear out, and it stays tied to its block: block 63 is
    // answered in full right after.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(bus.Answer(BlockRequest(1, 64)).bytes.size(), 3u);
    EXPECT_EQ(bus.Answer(BlockRequest(1, 63)).bytes.size(), 133u);
}

TEST(FaultChoice, RequestFaultBeatsBlockFaultBeatsAlways) {
    sim::Bus bus;
    sim::Device& device = bus.AddDevice(1);
    device.SetFault(Fault::HeadOnly());
    device.SetBlockFault(2, Fault::Partial(10));
    device.SetRequestFault(1, Fault::Partial(20));
    // Three lengths tell which fault was used. Request 1 for block 2 matches all three settings
    // and gives 20 bytes; the next one has no request fault left and gives 10; block 3 falls back
    // to the general fault and gives the 3 head bytes.
    EXPECT_EQ(bus.Answer(BlockRequest(1, 2)).bytes.size(), 20u);
    EXPECT_EQ(bus.Answer(BlockRequest(1, 2)).bytes.size(), 10u);
    EXPECT_EQ(bus.Answer(BlockRequest(1, 3)).bytes.size(), 3u);
    device.ClearFaults();
    EXPECT_EQ(bus.Answer(BlockRequest(1, 2)).bytes.size(), 133u);
}

TEST(FaultChoice, FaultsApplyToExceptionRepliesToo) {
    sim::Bus bus;
    bus.AddDevice(1).SetFault(Fault::BadCrc());
    // Block 99 is out of range, so the device answers with the 5-byte exception frame, and the
    // fault then spoils the CRC of that frame.
    const Bytes reply = bus.Answer(BlockRequest(1, 99)).bytes;
    ASSERT_EQ(reply.size(), 5u);
    EXPECT_EQ(reply[1], 0xC3);
    EXPECT_FALSE(TableCrcValid(reply));
}

TEST(FaultChoice, ArgumentsAreChecked) {
    sim::Device device(1);
    // Request numbers start at 1 and blocks run from 1 to 64, so 0 and 65 are refused at the call
    // that sets the fault and not later as a fault that cannot strike.
    EXPECT_THROW(device.SetRequestFault(0, Fault::Silence()), std::invalid_argument);
    EXPECT_THROW(device.SetBlockFault(0, Fault::Silence()), std::invalid_argument);
    EXPECT_THROW(device.SetBlockFault(65, Fault::Silence()), std::invalid_argument);
    EXPECT_THROW(device.SetBlockFault(1, Fault::Silence(), -2), std::invalid_argument);
}

TEST(Counters, ResetStartsRequestNumbersAgain) {
    sim::Bus bus;
    sim::Device& device = bus.AddDevice(1);
    bus.Answer(BlockRequest(1, 1));
    device.ResetCounters();
    // After the reset the next frame is request 1 again, so a fault for number 1 can strike
    // although the device has already answered once. The log starts again as well, which is why it
    // holds one entry below.
    device.SetRequestFault(1, Fault::Silence());
    EXPECT_TRUE(bus.Answer(BlockRequest(1, 1)).bytes.empty());
    EXPECT_EQ(device.ValidRequests(), 1);
    EXPECT_EQ(device.RequestedBlocks(), std::vector<int>{1});
}

// ---------------------------------------------------------------- archives

Bytes FileBytes(std::int32_t nextWriteOffset) {
    Bytes file(sim::kArchiveFileSize);
    // Slot s carries s in its first two bytes, so positions can be traced.
    for (int s = 0; s < 1024; ++s) {
        file[static_cast<std::size_t>(s * 8)] = static_cast<std::uint8_t>(s & 0xFF);
        // The low byte goes first: slot 499 is 0x01F3 and is stored as F3 01. One byte would not
        // do for 1024 slots.
        file[static_cast<std::size_t>(s * 8 + 1)] = static_cast<std::uint8_t>(s >> 8);
    }
    // The ring takes bytes 0 to 8191 and the next write offset follows as four bytes, low byte
    // first. Going through an unsigned type gives negative test values a defined byte pattern: -8
    // becomes F8 FF FF FF.
    const auto raw = static_cast<std::uint32_t>(nextWriteOffset);
    for (int i = 0; i < 4; ++i) file[static_cast<std::size_t>(8192 + i)] = (raw >> (8 * i)) & 0xFF;
    return file;
}

int SlotOf(const sim::Archive& archive, int position) {
    const auto record = sim::RecordAt(archive, position);
    // Reads back the slot number that FileBytes stored, so a position in the archive can be traced
    // to its place in the file. Position 0 is the newest record.
    return record[0] | record[1] << 8;
}

struct RingCase {
    const char* name;
    std::int32_t offset;
    int newestSlot;
};

void PrintTo(const RingCase& c, std::ostream* os) { *os << c.name; }

class RingWalk : public ::testing::TestWithParam<RingCase> {};

TEST_P(RingWalk, NewestFirstThenBackwards) {
    const sim::Archive archive = sim::ArchiveFromFileBytes(FileBytes(GetParam().offset));
    for (int p = 0; p < 1024; ++p) {
        // The % operator keeps the sign of its left side, so 1024 is added before the second one.
        // With newest slot 0 and p = 1 the steps are -1, 1023, 1023: the walk goes from the start
        // of the ring back to its end.
        ASSERT_EQ(SlotOf(archive, p), ((GetParam().newestSlot - p) % 1024 + 1024) % 1024) << p;
    }
}

// The newest record lies just before the write offset, in slot offset / 8 - 1. For 4000 that is
// 500 - 1 = 499, for 8184 it is 1022, and for 0 it wraps to the last slot, 1023.
INSTANTIATE_TEST_SUITE_P(Offsets, RingWalk,
                         ::testing::Values(RingCase{"Zero", 0, 1023}, RingCase{"Eight", 8, 0},
                                           RingCase{"Middle", 4000, 499},
                                           RingCase{"Last", 8184, 1022}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ArchiveFile, NeverFilledFileIsAnEmptyArchive) {
    // The offset field is 0xFF here too, which reads as -1. That value is accepted for a file
    // never written to, while the other negative offsets in the next test are refused.
    Bytes file(sim::kArchiveFileSize, 0xFF);
    EXPECT_EQ(sim::ArchiveFromFileBytes(file), sim::EmptyArchive());
}

TEST(ArchiveFile, DamagedFilesAreRefused) {
    // A valid offset is a multiple of 8 from 0 to 8184. 8192 is the first one past the ring, 3 and
    // -2 do not fall on a record, -8 does but is negative, and 1 << 20 is far outside.
    for (const std::int32_t offset : {8192, 3, -8, -2, 1 << 20}) {
        EXPECT_THROW(sim::ArchiveFromFileBytes(FileBytes(offset)), std::runtime_error) << offset;
    }
    // Offset 0 is valid, so the size alone can cause the refusal; one byte too few or too many is
    // enough.
    Bytes shorter = FileBytes(0);
    shorter.pop_back();
    EXPECT_THROW(sim::ArchiveFromFileBytes(shorter), std::runtime_error);
    Bytes longer = FileBytes(0);
    longer.push_back(0);
    EXPECT_THROW(sim::ArchiveFromFileBytes(longer), std::runtime_error);
}

class ArchiveFileOnDisk : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id and the test name keep tests that run at the same time out of each
        // other's files. The test info exists just while a test runs, so this belongs in SetUp and
        // not in a static initializer.
        dir_ = std::filesystem::temp_directory_path() /
               ("sim-archive-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string Write(const std::string& name, const Bytes& bytes) {
        const auto path = dir_ / name;
        // The stream is a temporary that closes at the end of this statement, so the bytes are in
        // the file before the path is handed to the reader.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return path.string();
    }
    std::filesystem::path dir_;
};

TEST_F(ArchiveFileOnDisk, ReadsTheRing) {
    const sim::Archive archive = sim::ArchiveFromFile(Write("a.dat", FileBytes(8)));
    // Offset 8 puts the newest record in slot 0. The walk then jumps to slot 1023 and ends at slot
    // 1, the oldest.
    EXPECT_EQ(SlotOf(archive, 0), 0);
    EXPECT_EQ(SlotOf(archive, 1), 1023);
    EXPECT_EQ(SlotOf(archive, 1023), 1);
}

TEST_F(ArchiveFileOnDisk, MissingOrWrongSizedFileThrows) {
    EXPECT_THROW(sim::ArchiveFromFile((dir_ / "none.dat").string()), std::runtime_error);
    // The bytes are 0xFF like those of a file never written to, so a reader that looked at the
    // content before the size could take this for an empty archive.
    EXPECT_THROW(sim::ArchiveFromFile(Write("short.dat", Bytes(100, 0xFF))), std::runtime_error);
    EXPECT_THROW(sim::ArchiveFromFile(dir_.string()), std::runtime_error);
}

TEST(GeneratedArchive, SameSeedSameArchiveOtherSeedOther) {
    EXPECT_EQ(sim::GenerateArchive(5), sim::GenerateArchive(5));
    EXPECT_NE(sim::GenerateArchive(5), sim::GenerateArchive(6));
}

// Record bytes 2, 3 and 4 are second, minute and hour. 00:03:05 gives (0 * 60 + 3) * 60 + 5 = 185.
int SecondOfDay(std::span<const std::uint8_t, 8> r) { return (r[4] * 60 + r[3]) * 60 + r[2]; }

TEST(GeneratedArchive, ValidRecordsGoingBackFromTheNewestWithDistinctTimes) {
    // The newest record is set 185 seconds after midnight on 1 January, so that going back soon
    // crosses a day, a month and the turn of the year.
    const sim::RecordTime newest{.second = 5, .minute = 3, .hour = 0, .day = 1, .month = 1};
    const sim::Archive archive = sim::GenerateArchive(11, newest);
    const auto first = sim::RecordAt(archive, 0);
    EXPECT_THAT(Bytes(first.begin() + 2, first.begin() + 7), ElementsAre(5, 3, 0, 1, 1));

    std::set<int> timesOfDay;
    std::set<Bytes> keys;
    for (int p = 0; p < 1024; ++p) {
        const auto r = sim::RecordAt(archive, p);
        SCOPED_TRACE(p);
        // An empty record is filled with 0xFF, so a generated one must not start with that value.
        EXPECT_NE(r[0], 0xFF);
        EXPECT_LE(r[2], 59);
        EXPECT_LE(r[3], 59);
        EXPECT_LE(r[4], 23);
        EXPECT_GE(r[5], 1);
        EXPECT_LE(r[5], 31);
        EXPECT_GE(r[6], 1);
        EXPECT_LE(r[6], 12);
        timesOfDay.insert(SecondOfDay(r));
        keys.insert(Bytes(r.begin() + 2, r.begin() + 7));
    }
    // The time of day alone must differ in all 1024 records, which is stricter than different
    // dates and times: a record can then be told by its time even where the date is not looked at.
    EXPECT_EQ(timesOfDay.size(), 1024u);
    EXPECT_EQ(keys.size(), 1024u);
    // Going back from 1 January crosses into December.
    EXPECT_EQ(sim::RecordAt(archive, 1023)[6], 12);
}

TEST(GeneratedArchive, FewerRecordsLeaveTheRestEmpty) {
    const sim::Archive archive = sim::GenerateArchive(1, {}, 20);
    // Positions count from the newest, so 20 records fill 0 to 19. This checks the last filled one
    // and the loop starts at the first empty one.
    EXPECT_NE(sim::RecordAt(archive, 19)[0], 0xFF);
    for (int p = 20; p < 1024; ++p) {
        const auto r = sim::RecordAt(archive, p);
        EXPECT_TRUE(std::all_of(r.begin(), r.end(), [](auto b) { return b == 0xFF; })) << p;
    }
}

TEST(GeneratedArchive, BadArgumentsThrow) {
    EXPECT_THROW(sim::GenerateArchive(1, {}, 1025), std::invalid_argument);
    // The day is checked against its month: 30 is a fine day elsewhere but not in February.
    EXPECT_THROW(sim::GenerateArchive(1, {.day = 30, .month = 2}), std::invalid_argument);
    EXPECT_THROW(sim::GenerateArchive(1, {.hour = 24}), std::invalid_argument);
}

// ---------------------------------------------------------------- framing

using TimePoint = sim::FrameAssembler::TimePoint;

TEST(FrameAssembler, KnownLengthFrameIsCompleteWithoutSilence) {
    sim::FrameAssembler a;
    const Bytes request = BlockRequest(1, 9);
    // The request is split 4 + 2 with different arrival times, to show that a frame survives being
    // read in parts.
    a.Push(std::span(request).first(4), TimePoint(std::chrono::seconds(1)));
    // The argument tells the assembler whether the line has gone silent. False means more bytes
    // may follow, so just a frame whose length is known from its function can be returned.
    EXPECT_FALSE(a.Next(false));
    a.Push(std::span(request).subspan(4), TimePoint(std::chrono::seconds(2)));
    const auto frame = a.Next(false);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->bytes, request);
    // The frame bears the time of its first part, 1 s, and not that of the part which completed
    // it.
    EXPECT_EQ(frame->arrived, TimePoint(std::chrono::seconds(1)));
    EXPECT_TRUE(a.Empty());
}

TEST(FrameAssembler, GarbageBeforeAFrameIsDropped) {
    sim::FrameAssembler a;
    // The second garbage byte is 0x43, the function of a block request, so a matching function
    // byte alone must not be taken for the start of a frame.
    Bytes stream = {0x55, 0x43, 0x00};
    const Bytes request = BlockRequest(2, 3);
    stream.insert(stream.end(), request.begin(), request.end());
    a.Push(stream, TimePoint{});
    const auto frame = a.Next(false);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->bytes, request);
    EXPECT_EQ(a.Dropped(), 3);
}

TEST(FrameAssembler, TwoFramesInOneRead) {
    sim::FrameAssembler a;
    Bytes stream = BlockRequest(1, 1);
    // Function 70 has a known length as well: address, function, five clock bytes and the CRC make
    // 9. That is why both frames can be split without silence between them.
    const Bytes clock = WithCrc({0x00, 0x46, 1, 2, 3, 4, 5});
    stream.insert(stream.end(), clock.begin(), clock.end());
    a.Push(stream, TimePoint{});
    EXPECT_EQ(a.Next(false)->bytes, BlockRequest(1, 1));
    EXPECT_EQ(a.Next(false)->bytes, clock);
    // Each call to Next hands out one frame and removes it, so after two calls even silence yields
    // nothing.
    EXPECT_FALSE(a.Next(true));
}

TEST(FrameAssembler, OtherFramesEndWithSilence) {
    sim::FrameAssembler a;
    const Bytes frame = WithCrc({0x01, 0x03, 0x00, 0x00, 0x00, 0x01});
    a.Push(frame, TimePoint{});
    // Function 3 is not one whose length the assembler knows. The bytes are complete and their CRC
    // is right, yet the frame is held until silence marks its end.
    EXPECT_FALSE(a.Next(false));
    const auto got = a.Next(true);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->bytes, frame);
}

TEST(FrameAssembler, BadFrameIsDroppedAtSilence) {
    sim::FrameAssembler a;
    Bytes bad = BlockRequest(1, 1);
    bad.back() ^= 0x01;
    a.Push(bad, TimePoint{});
    EXPECT_FALSE(a.Next(false));
    EXPECT_FALSE(a.Next(true));
    EXPECT_TRUE(a.Empty());
    // Dropped counts bytes and not frames, so one bad block request adds 6.
    EXPECT_EQ(a.Dropped(), 6);
    // And the next good frame is found.
    a.Push(BlockRequest(1, 2), TimePoint{});
    EXPECT_EQ(a.Next(false)->bytes, BlockRequest(1, 2));
}

// ---------------------------------------------------------------- line

struct LineCase {
    sim::LineSettings line;
    int bits;
};

// Baud rate, parity and stop bits, as in "9600N2".
std::string LineName(const LineCase& c) {
    // The sum starts with a string, so the parity letter is appended as a character. The result
    // also serves as a test name and may therefore hold no separators.
    return std::to_string(c.line.baud) + c.line.parity + std::to_string(c.line.stopBits);
}

void PrintTo(const LineCase& c, std::ostream* os) { *os << LineName(c); }

class Framing : public ::testing::TestWithParam<LineCase> {};

TEST_P(Framing, BitsPerByte) { EXPECT_EQ(sim::BitsPerByte(GetParam().line), GetParam().bits); }

// A byte on the line is a start bit, 8 data bits, a parity bit unless parity is N, and the stop
// bits: 9600N2 gives 1 + 8 + 0 + 2 = 11 and 9600O2 gives 1 + 8 + 1 + 2 = 12.
INSTANTIATE_TEST_SUITE_P(Lines, Framing,
                         ::testing::Values(LineCase{{9600, 'N', 2}, 11},
                                           LineCase{{9600, 'N', 1}, 10},
                                           LineCase{{9600, 'E', 1}, 11},
                                           LineCase{{9600, 'O', 2}, 12}),
                         [](const auto& info) { return LineName(info.param); });

TEST(Line, Times) {
    // 11 bits at 9600 baud take 1,145,833.3 ns, and the fraction is cut off.
    EXPECT_EQ(sim::ByteTime({9600, 'N', 2}).count(), 1'145'833);
    // 139 bytes are a 6-byte request and a 133-byte reply. The time comes from the total number of
    // bits, 1529 / 9600 s; 139 times the rounded byte time would give 159,270,787 and fail.
    EXPECT_EQ(sim::WireTime({9600, 'N', 2}, 139).count(), 159'270'833);
    // The silence is 3.5 byte times, here taken from the rounded byte time: 3.5 * 1,145,833 =
    // 4,010,415.5, cut to whole nanoseconds.
    EXPECT_EQ(sim::FrameSilence({9600, 'N', 2}).count(), 4'010'415);
    // Fast lines keep the 1.75 ms floor.
    EXPECT_EQ(sim::FrameSilence({115200, 'N', 2}), std::chrono::microseconds(1750));
    EXPECT_THROW(sim::Validate({0, 'N', 2}), std::invalid_argument);
    // Parity letters are case-sensitive: a lower-case n is refused and not read as N.
    EXPECT_THROW(sim::Validate({9600, 'n', 2}), std::invalid_argument);
    EXPECT_THROW(sim::Validate({9600, 'N', 3}), std::invalid_argument);
}

// The simulator serves the rates the reader can set, and no other: a line
// the reader cannot be set to would only look like a dead device.
TEST(Line, TakesExactlyTheReadersBaudRates) {
    // The rates come from the shared table, so a rate added there has to be accepted by Validate
    // as well, or this loop fails.
    for (int rate : kBaudRates) EXPECT_NO_THROW(sim::Validate({rate, 'N', 2})) << rate;
    for (int rate : {50, 128000, 230400}) {
        EXPECT_THROW(sim::Validate({rate, 'N', 2}), std::invalid_argument) << rate;
    }
}

}  // namespace
