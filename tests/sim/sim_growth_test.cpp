// The simulator's sense of time: archives that grow as the computer's clock
// moves, on a virtual clock, and the log of the clock broadcasts it gets.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "sim/clock_log.h"
#include "sim/growth.h"
#include "sim/sim_options.h"
#include "sim/simulator.h"
#include "sim_client.h"
#include "support/virtual_clock.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using std::chrono::hours;
using std::chrono::minutes;
using std::chrono::seconds;

// The braces fill the fields from the second up to the month, the reverse of the caller's order,
// and the year is set by name. Nothing is checked here, so tests can build impossible dates such
// as 2027-02-29 on purpose.
LocalDateTime At(int year, int month, int day, int hour, int minute, int second = 0) {
    LocalDateTime t{second, minute, hour, day, month};
    t.year = year;
    return t;
}

// ToFaceSeconds throws on an impossible date. The case table below calls this while the program
// starts up, where an exception ends the whole run before a test is reported, so dates in that
// table must exist.
sim::FaceSeconds Face(int year, int month, int day, int hour, int minute, int second = 0) {
    return sim::ToFaceSeconds(At(year, month, day, hour, minute, second));
}

TEST(FaceSeconds, CountsGregorianDaysBothWays) {
    EXPECT_EQ(Face(1970, 1, 1, 0, 0), 0);
    // From 28 February to 1 March is two days when the 29th lies between. 2000 divides by 400 and
    // has one; 2100 divides by 100 but not by 400 and has none.
    EXPECT_EQ(Face(2000, 3, 1, 0, 0) - Face(2000, 2, 28, 0, 0), 2 * 86'400);  // 2000 is leap
    EXPECT_EQ(Face(2100, 3, 1, 0, 0) - Face(2100, 2, 28, 0, 0), 86'400);      // 2100 is not
    EXPECT_EQ(Face(2027, 1, 1, 0, 0) - Face(2026, 12, 31, 23, 59, 59), 1);
    // The value -1 lies before the zero at 1970-01-01, so splitting it into day and time of day
    // has to round down, to 1969-12-31 23:59:59, for the round trip to hold.
    for (const sim::FaceSeconds s : {sim::FaceSeconds{0}, Face(2028, 2, 29, 13, 7, 9),
                                     Face(2026, 12, 31, 23, 59, 59), sim::FaceSeconds{-1}}) {
        EXPECT_EQ(sim::ToFaceSeconds(sim::FromFaceSeconds(s)), s) << s;
    }
    // The round trip would also pass if both directions shared one mistake, so the fields are
    // compared one by one as well.
    const LocalDateTime t = sim::FromFaceSeconds(Face(2028, 2, 29, 13, 7, 9));
    EXPECT_EQ((std::vector<int>{t.year, t.month, t.day, t.hour, t.minute, t.second}),
              (std::vector<int>{2028, 2, 29, 13, 7, 9}));
    // Each date breaks another limit: 29 February in a common year, the 31st of a month with 30
    // days, month 13, and hour 24.
    for (const LocalDateTime& bad : {At(2027, 2, 29, 0, 0), At(2027, 4, 31, 0, 0),
                                     At(2027, 13, 1, 0, 0), At(2027, 1, 1, 24, 0)}) {
        EXPECT_THROW(sim::ToFaceSeconds(bad), std::invalid_argument);
    }
}

// The record's stamp, as a date and time of the given year.
sim::FaceSeconds Stamp(std::span<const std::uint8_t, sim::kRecordSize> r, int year) {
    // Bytes 6 down to 2 are month, day, hour, minute and second. The year is not read from the
    // record, so the caller has to know it.
    return Face(year, r[6], r[5], r[4], r[3], r[2]);
}

// The expected numbers follow from the device's clock, which is computerNow plus offset. If it has
// reached `first`, the count is the whole intervals since then plus one, at most 1024, and
// `newest` is `first` plus those whole intervals. If it has not, both are 0.
struct GrowthCase {
    const char* name;
    sim::FaceSeconds first;
    seconds every;
    seconds offset;
    LocalDateTime computerNow;
    int records;              // the archive's records
    sim::FaceSeconds newest;  // the newest one's time (when records > 0)
};

// GoogleTest finds this through the argument's type and prints the name in place of the struct's
// raw bytes when a case fails.
void PrintTo(const GrowthCase& c, std::ostream* os) { *os << c.name; }

class Growing : public ::testing::TestWithParam<GrowthCase> {};

TEST_P(Growing, NewestIsTheLastRecordTimeBeforeTheDevicesClock) {
    const GrowthCase& c = GetParam();
    const sim::Growth growth{c.first, c.every, c.offset, 7};
    const sim::Archive archive = sim::GrownArchive(growth, c.computerNow);
    // The seed 7 has to match the one given to GrownRecord below, since the expected records are
    // computed from it.
    int records = 0;
    for (int p = 0; p < sim::kRecordCount; ++p) {
        const auto record = sim::RecordAt(archive, p);
        // A first byte of 0xFF marks an empty slot, and such a slot must then be 0xFF throughout,
        // with no remains of a record.
        if (record[0] == 0xFF) {
            EXPECT_TRUE(
                std::all_of(record.begin(), record.end(), [](auto b) { return b == 0xFF; }));
            continue;
        }
        ++records;
        // Newest first, `every` apart, each record its time's record.
        const sim::FaceSeconds when = c.newest - p * c.every.count();
        // The time comes from the position p, so a gap or a swap in the archive shows as a wrong
        // record. With 47 records up to 23:00 and 30 minutes between them, p = 46 gives 23:00 less
        // 23 hours, which is 00:00, the first record.
        EXPECT_THAT(record, ::testing::ElementsAreArray(sim::GrownRecord(7, when))) << p;
    }
    // The loop skips empty slots, so without this count an archive with nothing in it would pass.
    EXPECT_EQ(records, c.records);
    // With no records `newest` is a mere 0 and slot 0 is empty, so there is no stamp to compare.
    if (c.records > 0) {
        EXPECT_EQ(Stamp(sim::RecordAt(archive, 0), sim::FromFaceSeconds(c.newest).year), c.newest);
    }
}

// ClockAheadPastMidnight, worked through: 23:55 plus 30 minutes is 00:25 on the 16th, which is
// 1463 minutes after 00:02 on the 15th. That makes 48 whole intervals, so 49 records, the newest
// at 00:02 on the 16th. ClockBehindIntoTheOldYear goes the other way: 00:25 less an hour is 23:25,
// so 23:00, 23:10 and 23:20 are there. In RingFullKeepsTheNewest1024 far more than 1024 times have
// passed, and the count stops at the ring's size.
const GrowthCase kGrowthCases[] = {
    {"BeforeTheFirstRecordNone", Face(2027, 1, 15, 0, 0), minutes(30), seconds(0),
     At(2027, 1, 14, 23, 59, 59), 0, 0},
    {"AtTheFirstRecordOne", Face(2027, 1, 15, 0, 0), minutes(30), seconds(0), At(2027, 1, 15, 0, 0),
     1, Face(2027, 1, 15, 0, 0)},
    {"EveningOfTheFirstDay", Face(2027, 1, 15, 0, 0), minutes(30), seconds(0),
     At(2027, 1, 15, 23, 5), 47, Face(2027, 1, 15, 23, 0)},
    {"ClockAheadPastMidnight", Face(2027, 1, 15, 0, 2), minutes(30), minutes(30),
     At(2027, 1, 15, 23, 55), 49, Face(2027, 1, 16, 0, 2)},
    {"ClockBehindBeforeMidnight", Face(2027, 1, 15, 0, 0), minutes(30), -minutes(20),
     At(2027, 1, 16, 0, 10), 48, Face(2027, 1, 15, 23, 30)},
    {"ClockAheadIntoNewYear", Face(2026, 12, 31, 0, 0), minutes(10), minutes(15),
     At(2026, 12, 31, 23, 50), 145, Face(2027, 1, 1, 0, 0)},
    {"ClockBehindIntoTheOldYear", Face(2026, 12, 31, 23, 0), minutes(10), -hours(1),
     At(2027, 1, 1, 0, 25), 3, Face(2026, 12, 31, 23, 20)},
    {"ClockAheadOnto29February", Face(2028, 2, 28, 0, 0), minutes(30), hours(1),
     At(2028, 2, 28, 23, 45), 50, Face(2028, 2, 29, 0, 30)},
    {"ClockAMonthAhead", Face(2027, 1, 1, 0, 0), hours(1), hours(24 * 31), At(2027, 1, 1, 0, 0),
     745, Face(2027, 2, 1, 0, 0)},
    {"RingFullKeepsTheNewest1024", Face(2026, 1, 1, 0, 0), minutes(30), seconds(0),
     At(2027, 1, 15, 23, 5), 1024, Face(2027, 1, 15, 23, 0)},
    {"IntervalCountsFromTheFirstRecord", Face(2027, 1, 15, 0, 3), minutes(7), seconds(0),
     At(2027, 1, 15, 1, 0), 9, Face(2027, 1, 15, 0, 59)},
    {"SecondsApart", Face(2027, 1, 15, 12, 0), seconds(1), seconds(0), At(2027, 1, 15, 12, 0, 42),
     43, Face(2027, 1, 15, 12, 0, 42)},
};

// The names become part of the test names, so they must be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, Growing, ::testing::ValuesIn(kGrowthCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(GrownRecord, DataFollowFromTimeAndSeedAndNeverMarkAnEmptySlot) {
    const sim::FaceSeconds t = Face(2027, 1, 15, 23, 0);
    // The other tests compute their expected records with this same function, which works only if
    // equal seed and time give equal bytes.
    EXPECT_EQ(sim::GrownRecord(1, t), sim::GrownRecord(1, t));
    EXPECT_NE(sim::GrownRecord(1, t), sim::GrownRecord(2, t));
    // The same time of day a year apart is another record.
    EXPECT_NE(sim::GrownRecord(1, t), sim::GrownRecord(1, Face(2026, 1, 15, 23, 0)));
    // A generated first byte of 0xFF would make a real record look like an empty slot. The loop
    // tries 5000 times a minute apart, about three and a half days.
    for (int i = 0; i < 5000; ++i) EXPECT_NE(sim::GrownRecord(3, t + 60 * i)[0], 0xFF);
    // Bytes 2 to 6 are fixed by the time, here second 0, minute 0, hour 23, day 15, month 1. The
    // other three may hold anything.
    EXPECT_THAT(sim::GrownRecord(1, t),
                ::testing::ElementsAre(::testing::_, ::testing::_, 0, 0, 23, 15, 1, ::testing::_));
}

// The CRC is computed over the four bytes before it, so it has to be appended last. The block
// number is cut to one byte: 256 would be sent as 0.
Bytes BlockRequest(std::uint8_t address, int block) {
    Bytes frame{address, sim::kFunctionBlock, 0, static_cast<std::uint8_t>(block)};
    sim::AppendCrc(frame);
    return frame;
}

// The records of one block reply.
Bytes BlockData(sim::Bus& bus, int block) {
    const sim::Reply reply = bus.Answer(BlockRequest(1, block));
    // This is an EXPECT because the fatal ASSERT macros can be used only in functions that return
    // void.
    EXPECT_EQ(reply.bytes.size(), static_cast<std::size_t>(sim::kBlockReplyLength));
    // Three bytes of head and two of CRC are cut off, which leaves the 16 records of 8 bytes.
    return Bytes(reply.bytes.begin() + 3, reply.bytes.end() - 2);
}

TEST(GrowingDevice, ArchiveMovesAsTheClockDoes) {
    auto clock = std::make_shared<VirtualClock>();
    clock->SetNow(At(2027, 1, 15, 23, 5));
    sim::Bus bus;
    const sim::Growth growth{Face(2027, 1, 15, 0, 0), minutes(30), seconds(0), 1};
    // The device shares the clock with the test, so SetNow alone moves its time. No other call is
    // needed before the next read.
    bus.AddDevice(1, sim::EmptyArchive()).SetGrowth(growth, clock);

    const Bytes before = BlockData(bus, 1);
    // At 23:05 the newest record is the one of 23:00, and block 1 begins with it: byte 4 is its
    // hour and byte 3 its minute.
    EXPECT_EQ(before[4], 23);
    EXPECT_EQ(before[3], 0);
    // A few minutes later nothing new; half an hour later a record more,
    // and the former newest is second.
    clock->SetNow(At(2027, 1, 15, 23, 29, 59));
    // At 23:29:59 the next record is still one second away, so the block must be the same byte for
    // byte.
    EXPECT_EQ(BlockData(bus, 1), before);
    clock->SetNow(At(2027, 1, 15, 23, 30));
    const Bytes after = BlockData(bus, 1);
    EXPECT_THAT(Bytes(after.begin(), after.begin() + 8),
                ::testing::ElementsAreArray(sim::GrownRecord(1, Face(2027, 1, 15, 23, 30))));
    // One new record pushes the others back by a slot of 8 bytes. Fifteen of the former sixteen
    // stay in the block, and the oldest leaves it.
    EXPECT_EQ(Bytes(after.begin() + 8, after.end()), Bytes(before.begin(), before.end() - 8));
    // Reading the archive directly must agree with what the bus serves at the same moment.
    EXPECT_EQ(bus.Find(1)->GetArchive(), sim::GrownArchive(growth, clock->Now()));

    // A fixed archive ends the growth.
    bus.Find(1)->SetArchive(sim::GenerateArchive(4));
    EXPECT_EQ(bus.Find(1)->GetArchive(), sim::GenerateArchive(4));
}

TEST(GrowingDevice, ArgumentsAreChecked) {
    sim::Device device(1);
    // The interval is the second field. Zero is refused, as record times are counted in whole
    // intervals from the first.
    EXPECT_THROW(device.SetGrowth(sim::Growth{0, seconds(0), seconds(0), 1},
                                  std::make_shared<VirtualClock>()),
                 std::invalid_argument);
    // A missing clock is refused when the growth is set, not later when the archive is first read.
    EXPECT_THROW(device.SetGrowth(sim::Growth{}, nullptr), std::invalid_argument);
}

// ---------------------------------------------------------------- options

TEST(GrowthOptions, GrowEveryGeneratedDeviceWithItsOwnSeedAndOffset) {
    const sim::Options o = sim::ParseOptions(
        {"--device", "1", "--device", "2:generate=9", "--device", "3:empty", "--records-from",
         "2027-01-15 00:00", "--record-every", "1h30m", "--clock-offset", "-45s", "--clock-offset",
         "2=+1d", "--log-clock", "/tmp/clock.log"});
    EXPECT_EQ(o.recordsFrom, Face(2027, 1, 15, 0, 0));
    EXPECT_EQ(o.recordEvery, minutes(90));
    // An offset without an address is the default for the devices; "2=" gives device 2 its own.
    EXPECT_EQ(o.clockOffset, seconds(-45));
    EXPECT_EQ(o.clockOffsets.at(2), hours(24));
    EXPECT_EQ(o.clockLog, "/tmp/clock.log");

    auto clock = std::make_shared<VirtualClock>();
    clock->SetNow(At(2027, 1, 16, 12, 0));
    sim::Bus bus;
    sim::Options withoutLog = o;
    // Populate opens the clock log, so the option is cleared to keep this test from writing to the
    // path parsed above.
    withoutLog.clockLog.reset();
    sim::Populate(withoutLog, bus, clock);
    EXPECT_EQ(
        bus.Find(1)->GetArchive(),
        sim::GrownArchive({Face(2027, 1, 15, 0, 0), minutes(90), seconds(-45), 1}, clock->Now()));
    // Device 2 runs exactly 24 hours ahead: its own offset replaces the default of -45 seconds and
    // is not added to it. Its seed 9 comes from generate=9.
    EXPECT_EQ(
        bus.Find(2)->GetArchive(),
        sim::GrownArchive({Face(2027, 1, 15, 0, 0), minutes(90), hours(24), 9}, clock->Now()));
    // A device asked for as empty stays empty, although --records-from is given.
    EXPECT_EQ(bus.Find(3)->GetArchive(), sim::EmptyArchive());
}

TEST(GrowthOptions, DefaultsAndForms) {
    // This form joins option and value with "=", puts a T between date and time, and gives the
    // seconds.
    const sim::Options o = sim::ParseOptions({"--records-from=2028-02-29T23:59:30"});
    EXPECT_EQ(o.recordsFrom, Face(2028, 2, 29, 23, 59, 30));
    EXPECT_EQ(o.recordEvery, minutes(30));
    EXPECT_EQ(o.clockOffset, seconds(0));
    // A plain 0 is accepted as an offset without sign or unit, while a plain 30 is refused below.
    EXPECT_EQ(sim::ParseOptions({"--records-from", "2027-01-15 00:00", "--clock-offset", "0"})
                  .clockOffset,
              seconds(0));
    EXPECT_FALSE(sim::ParseOptions({}).recordsFrom);
}

class GrowthBadOptions : public ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(GrowthBadOptions, AreRefused) {
    EXPECT_THROW(sim::ParseOptions(GetParam()), sim::UsageError);
}

using Args = std::vector<std::string>;
const Args kFrom = {"--records-from", "2027-01-15 00:00"};

// --record-every and --clock-offset are refused without a start time. Cases about their values
// need a valid one in front, or they would pass for the wrong reason.
Args WithFrom(Args more) {
    Args all = kFrom;
    all.insert(all.end(), more.begin(), more.end());
    return all;
}

// The first seven cases spoil the start time itself, and the next two leave it out. The others
// have a good start and spoil one thing: an interval that is zero, negative, far too large or
// without a known unit, or an offset without number or unit. "2=+1h" names a device that was not
// set up, and 0 is the broadcast address. With "1:empty" there is no generated device to grow.
INSTANTIATE_TEST_SUITE_P(
    Args, GrowthBadOptions,
    ::testing::Values(
        Args{"--records-from", "2027-02-29 00:00"}, Args{"--records-from", "2027-01-15"},
        Args{"--records-from", "15.01.2027 00:00"}, Args{"--records-from", "2027-01-15 24:00"},
        Args{"--records-from", "2027-01-15 00:00:60"}, Args{"--records-from", "2027-01-15 00:00 "},
        Args{"--records-from", ""}, Args{"--record-every", "30m"}, Args{"--clock-offset", "+1h"},
        WithFrom({"--record-every", "0s"}), WithFrom({"--record-every", "30"}),
        WithFrom({"--record-every", "-30m"}), WithFrom({"--record-every", "30x"}),
        WithFrom({"--record-every", "m"}), WithFrom({"--clock-offset", "30"}),
        WithFrom({"--clock-offset", "+"}), WithFrom({"--clock-offset", "2=+1h"}),
        WithFrom({"--clock-offset", "0=+1h"}), WithFrom({"--record-every", "99999999999d"}),
        WithFrom({"--device", "1:empty"}), WithFrom({"--log-clock", ""})));

// ---------------------------------------------------------------- the clock log

TEST(ClockLog, AppendsEachClockBroadcastWithTheTimeItCame) {
    // The process id keeps test processes that run at the same time from sharing a file.
    const auto path = std::filesystem::temp_directory_path() /
                      ("sim-clock-log-" + std::to_string(::getpid()) + ".txt");
    std::filesystem::remove(path);
    // A line is in the file before the log is opened, which shows that the log appends and does
    // not truncate.
    std::ofstream(path) << "kept\n";

    auto clock = std::make_shared<VirtualClock>();
    clock->SetNow(At(2027, 1, 15, 23, 5, 7));
    sim::Bus bus;
    sim::Populate(sim::ParseOptions({"--log-clock", path.string()}), bus, clock);

    // After the address 0 and the function come second, minute, hour, day and month, the same
    // order as in a record's stamp.
    Bytes broadcast = {0, sim::kFunctionClock, 7, 5, 23, 15, 1};
    sim::AppendCrc(broadcast);
    bus.Answer(broadcast);
    Bytes toDevice = {1, sim::kFunctionClock, 7, 5, 23, 15, 1};  // not a broadcast
    sim::AppendCrc(toDevice);
    bus.Answer(toDevice);
    Bytes damaged = broadcast;
    // One flipped bit in the last CRC byte makes the frame invalid, so it must leave no line.
    damaged.back() ^= 1;
    bus.Answer(damaged);
    // The same frame is sent again at another time. Its bytes still say 23:05:07, so the midnight
    // in the log can only come from the clock.
    clock->SetNow(At(2027, 1, 16, 0, 0, 0));
    bus.Answer(broadcast);

    // The bus still exists here, so a line must have reached the file by the time Answer returns,
    // not when the log is closed.
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    char crc[8];
    std::snprintf(crc, sizeof crc, "%02X %02X", broadcast[7], broadcast[8]);
    // The data are in hex: 17 is hour 23 and 0F is day 15.
    const std::string frame = std::string("00 46 07 05 17 0F 01 ") + crc;
    EXPECT_THAT(lines, ::testing::ElementsAre("kept", "2027-01-15 23:05:07 " + frame,
                                              "2027-01-16 00:00:00 " + frame));
    std::filesystem::remove(path);

    sim::Bus other;
    // The directory does not exist, so the log cannot be opened. That must show while the bus is
    // set up, not at the first broadcast.
    EXPECT_THROW(
        sim::Populate(sim::ParseOptions({"--log-clock", "/nonexistent/dir/log"}), other, clock),
        std::runtime_error);
}

// ---------------------------------------------------------------- the program on a faked clock

// libfaketime's library, where the system has it (scripts/bootstrap
// installs it).
std::string FakeTimeLibrary() {
    // The library's place differs between systems. Where neither path exists the result is empty,
    // and the caller skips its test.
    for (const char* path : {"/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1",
                             "/usr/lib/faketime/libfaketime.so.1"}) {
        if (std::filesystem::exists(path)) return path;
    }
    return {};
}

// The program under libfaketime, its clock started at `start`.
Args FakeTime(const std::string& start) {
    // The "@" makes the faked clock start at `start` and run on from there, where a bare time
    // would stand still. TZ=UTC keeps the result free of the machine's own zone. Check that the
    // library exists before calling this, since its path goes into LD_PRELOAD as it is.
    return {"LD_PRELOAD=" + FakeTimeLibrary(), "FAKETIME=@" + start, "FAKETIME_NO_CACHE=1",
            "TZ=UTC",
            // A sanitized build must let libfaketime come first.
            "ASAN_OPTIONS=verify_asan_link_order=0"};
}

// Each byte gets a space in front, so the text can follow a time stamp directly, as in the pattern
// of the log line below.
std::string Hex(const Bytes& bytes) {
    std::string text;
    for (const std::uint8_t b : bytes) {
        char hex[4];
        std::snprintf(hex, sizeof hex, " %02X", b);
        text += hex;
    }
    return text;
}

TEST(SimProgramTime, UnderFaketimeTheArchiveAndTheClockLogFollowTheFakedClock) {
    if (FakeTimeLibrary().empty()) GTEST_SKIP() << "libfaketime is not installed";
    const auto log = std::filesystem::temp_directory_path() /
                     ("sim-faketime-" + std::to_string(::getpid()) + ".log");
    std::filesystem::remove(log);
    Served sim({"--tcp", "0", "--device", "1:generate=3", "--records-from", "2027-01-15 00:00",
                "--record-every", "30m", "--clock-offset", "+30m", "--log-clock", log.string()},
               FakeTime("2027-01-15 23:05:00"));
    ASSERT_THAT(sim.url, ::testing::StartsWith("tcp://"));
    Client client(Bound(sim.url));

    // The device's clock shows 23:35: its newest record is 23:30, and the
    // block holds the 16 records back from it.
    client.Send(BlockRequest(1, 1));
    const Bytes reply = client.Read(sim::kBlockReplyLength);
    ASSERT_EQ(reply.size(), static_cast<std::size_t>(sim::kBlockReplyLength));
    Bytes expected;
    // Records are 30 * 60 seconds apart, newest first: i = 0 is 23:30 and i = 15 is 16:00. The
    // faked clock runs on during the test, but the next record is due only when the device's clock
    // reaches midnight, 25 minutes after the start.
    for (int i = 0; i < sim::kRecordsPerBlock; ++i) {
        const auto record = sim::GrownRecord(3, Face(2027, 1, 15, 23, 30) - i * 30 * 60);
        expected.insert(expected.end(), record.begin(), record.end());
    }
    EXPECT_EQ(Bytes(reply.begin() + 3, reply.end() - 2), expected);
    // The first record, 00:00, is the 48th: block 3 holds it, then the
    // empty slots.
    client.Send(BlockRequest(1, 3));
    const Bytes third = client.Read(sim::kBlockReplyLength);
    ASSERT_EQ(third.size(), static_cast<std::size_t>(sim::kBlockReplyLength));
    const auto first = sim::GrownRecord(3, Face(2027, 1, 15, 0, 0));
    // Three blocks of 16 make 48, so the record is the last in block 3: it starts 15 * 8 bytes
    // after the 3 bytes of head.
    EXPECT_EQ(Bytes(third.begin() + 3 + 15 * 8, third.begin() + 3 + 16 * 8),
              Bytes(first.begin(), first.end()));

    // A clock broadcast goes into the log with the faked time it came.
    Bytes broadcast = {0, sim::kFunctionClock, 1, 6, 23, 15, 1};
    sim::AppendCrc(broadcast);
    client.Send(broadcast);
    std::string line;
    const auto guard = std::chrono::steady_clock::now() + kGuard;
    // No reply is read for the broadcast, so the file itself is polled until a line appears or the
    // guard time is over.
    while (line.empty() && std::chrono::steady_clock::now() < guard) {
        // The file is opened anew each time, because it may not exist yet and a stream that has
        // met the end of the file stays in that state.
        std::ifstream in(log);
        std::getline(in, line);
        if (line.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The faked clock has run on since 23:05:00, so up to five minutes are allowed. The
    // broadcast's own 23:06:01 appears only in the hex bytes.
    EXPECT_THAT(line, ::testing::MatchesRegex("2027-01-15 23:0[5-9]:[0-5][0-9]" + Hex(broadcast)));
    std::filesystem::remove(log);
}

}  // namespace
