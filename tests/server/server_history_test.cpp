// The shared history against a real PostgreSQL server of the tests' own:
// what a send puts there, what it does when the server is away, refuses or
// fails in the middle, and what reading back gives.

#include "server_history/server_history.h"

#include <gtest/gtest.h>

#include <thread>

#include "archive/history_store.h"
#include "history_test_support.h"
#include "server_fixture.h"

using history_test::Record;
using history_test::Timeline;

namespace server_test {
namespace {

// Sends local history files to a real PostgreSQL database and checks the returned ServerSend, its
// text and the rows on the server. History and Add fill a local store through Merge, so a test can
// grow a file between two sends and see what the later one offers. In a result, offered counts the
// records passed to the server and added those it did not have yet. Failures are provoked by a cut
// connection, a wrong password, a role that may not write, a dead port and a newer schema. Reading
// back goes through LoadServerRecords and LoadServerDevices with the reader's role.
const ServerDevice kDevice{"Котельная 3", 2};
// This text ends up in the line column of reads, and the first test looks for it literally, so the
// two must change together.
const ServerReadInfo kInfo{"/dev/ttyUSB0, 9600 бит/с, 8N1"};

class SendTest : public ServerTest {
  protected:
    // A local history holding `records`, as reads would leave it.
    std::filesystem::path History(const std::string& name,
                                  const std::vector<HistoryRecord>& records) {
        const std::filesystem::path file = folder_.PathOf(name + ".history.sqlite");
        Add(file, records);
        return file;
    }
    // Merging into an existing file adds to it, which is how tests grow a history. The function
    // returns void because ASSERT macros need that; a failure in it ends Add, not the test that
    // called it.
    static void Add(const std::filesystem::path& file, const std::vector<HistoryRecord>& records) {
        auto store = HistoryStore::Open(file, HistoryAccess::Add);
        ASSERT_TRUE(store) << HistoryFailureText(*store.failure);
        HistoryRead read;
        read.device = 2;
        ASSERT_TRUE(store.value->Merge(records, read));
    }
    long long ServerRecords() { return Count("SELECT count(*) FROM device_records"); }
    long long ServerReads() { return Count("SELECT count(*) FROM reads"); }
};

TEST_F(SendTest, ARingSentAndSentAgainIsThereOnceAndOnlyNewRecordsTravel) {
    const auto ring = Timeline(Record(2027, 1, 1, 0, 0), 1020);
    const auto file = History("a", ring);

    const ServerSend first = SendHistoryToServer(WriterInfo(), file, kDevice, kInfo);
    ASSERT_TRUE(first.Sent()) << ServerSendText(first);
    EXPECT_EQ(first.offered, 1020);
    EXPECT_EQ(first.added, 1020);
    EXPECT_EQ(ServerSendText(first), "сервер истории: передано записей 1020, новых 1020");

    const ServerSend again = SendHistoryToServer(WriterInfo(), file, kDevice, kInfo);
    ASSERT_TRUE(again.Sent());
    EXPECT_EQ(again.offered, 0) << "what the server confirmed is not sent again";
    EXPECT_EQ(ServerRecords(), 1020);

    // At a half-hour step 1020 records cover 510 hours, or 21 days and 6 hours, so the ring that
    // began on 1 January at 00:00 is continued by a record of 22 January at 06:00. These five are
    // therefore all new.
    Add(file, Timeline(Record(2027, 1, 22, 6, 0), 5));
    const ServerSend newer = SendHistoryToServer(WriterInfo(), file, kDevice, kInfo);
    EXPECT_EQ(newer.offered, 5);
    EXPECT_EQ(newer.added, 5);
    EXPECT_EQ(ServerRecords(), 1025);
    // The second send offered no records and still left its row in reads, hence three rows for
    // three sends.
    EXPECT_EQ(ServerReads(), 3);
    // The test passes only the line's text; the computer and the user's name are filled in by the
    // send itself.
    EXPECT_EQ(Count("SELECT count(*) FROM reads WHERE line = '/dev/ttyUSB0, 9600 бит/с, 8N1' "
                    "AND computer <> '' AND os_user <> ''"),
              3);
}

TEST_F(SendTest, RecordsOlderThanTheLastSendAreSentWithTheRestAndNothingDoubles) {
    const auto file = History("a", Timeline(Record(2027, 3, 1, 0, 0), 100));
    ASSERT_TRUE(SendHistoryToServer(WriterInfo(), file, kDevice, kInfo).Sent());
    // An old copy imported afterwards brings records from before.
    Add(file, Timeline(Record(2026, 12, 1, 0, 0), 30));
    const ServerSend send = SendHistoryToServer(WriterInfo(), file, kDevice, kInfo);
    ASSERT_TRUE(send.Sent());
    // All 130 go, although 100 were confirmed before: records older than the last send make it
    // offer the confirmed ones again. The server recognises those 100 and adds only 30.
    EXPECT_EQ(send.offered, 130);
    EXPECT_EQ(send.added, 30);
    EXPECT_EQ(ServerRecords(), 130);
}

TEST_F(SendTest, TwoProgramsSendingOneDeviceAtOnceLoseNothingAndDoubleNothing) {
    // Two laptops read the same device at different times: their rings
    // overlap by half.
    const auto all = Timeline(Record(2027, 2, 1, 0, 0), 3000);
    // One file holds records 0 to 1999 and the other 1000 to 2999. They share 1000, and together
    // they make the 3000 expected below.
    const auto a = History("a", {all.begin(), all.begin() + 2000});
    const auto b = History("b", {all.begin() + 1000, all.end()});
    // Only the first round has the site, the device and the records to create, so that is where
    // the two sends compete. Later rounds repeat the race on rows that exist.
    for (int round = 0; round < 3; ++round) {
        ServerSend sendA, sendB;
        // Each thread has its own local file and its own result, and the results are read only
        // after both joins.
        std::thread first([&] { sendA = SendHistoryToServer(WriterInfo(), a, kDevice, kInfo); });
        std::thread second([&] { sendB = SendHistoryToServer(WriterInfo(), b, kDevice, kInfo); });
        first.join();
        second.join();
        ASSERT_TRUE(sendA.Sent()) << ServerSendText(sendA);
        ASSERT_TRUE(sendB.Sent()) << ServerSendText(sendB);
    }
    EXPECT_EQ(ServerRecords(), 3000);
    // One row here and one in sites show that both senders settled on the same device, whichever
    // came first.
    EXPECT_EQ(Count("SELECT count(*) FROM devices"), 1);
    EXPECT_EQ(Count("SELECT count(*) FROM sites"), 1);
}

TEST_F(SendTest, ASendCutOffInTheMiddleLeavesNothingAndTheNextOneCompletesIt) {
    const auto file = History("a", Timeline(Record(2027, 1, 1, 0, 0), 1020));
    // The records' table held by another session: the send waits inside its
    // transaction, after its COPY, where its connection is then cut.
    PgConnection holder(AdminInfo(database_), std::chrono::seconds(30));
    holder.Execute("BEGIN");
    // This mode conflicts even with plain reads, and the lock lasts until the holder's transaction
    // ends, so the holder has to stay open until the ROLLBACK below.
    holder.Execute("LOCK TABLE device_records IN ACCESS EXCLUSIVE MODE");
    ServerSend cut;
    std::thread send([&] { cut = SendHistoryToServer(WriterInfo(), file, kDevice, kInfo); });
    // A session of its own, outside any transaction: PostgreSQL may keep one snapshot of
    // pg_stat_activity for a whole transaction, and the loop needs a fresh look each time.
    PgConnection watcher(AdminInfo(database_), std::chrono::seconds(30));
    // 6000 turns of 10 ms give the sender at least a minute to reach the lock. If it never does,
    // the loop simply ends and the connection is cut anyway.
    for (int i = 0; i < 6000; ++i) {
        const PgResult waiting = watcher.Execute(
            "SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() "
            "AND usename = 'orbi3_writer' AND wait_event_type = 'Lock'");
        if (waiting.Int(0, 0) > 0) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Choosing by the writer's role leaves the holder and the watcher alone, as both are logged in
    // as postgres.
    watcher.Execute(
        "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = current_database() "
        "AND usename = 'orbi3_writer'");
    // The join comes before the ROLLBACK because pg_terminate_backend only signals the backend; a
    // lock freed too early could let the send go on. The ROLLBACK in turn must come before the
    // counts, which would wait for the same lock.
    send.join();
    holder.Execute("ROLLBACK");

    EXPECT_FALSE(cut.Sent());
    EXPECT_EQ(ServerRecords(), 0) << "all of a send or none of it";
    EXPECT_EQ(ServerReads(), 0);
    EXPECT_NE(ServerSendText(cut).find("записи будут переданы при следующем чтении"),
              std::string::npos);

    const ServerSend next = SendHistoryToServer(WriterInfo(), file, kDevice, kInfo);
    ASSERT_TRUE(next.Sent()) << ServerSendText(next);
    EXPECT_EQ(next.offered, 1020) << "nothing was confirmed, so everything goes";
    EXPECT_EQ(ServerRecords(), 1020);
}

struct Refusal {
    const char* name;
    // A member function rather than a string, because the port and the database's name are known
    // only once the fixture has opened the database.
    std::string (SendTest::*info)();
    const char* passWriter;
    ServerFault fault;
    const char* words;
};

// SendTest already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class RefusalTest : public SendTest, public ::testing::WithParamInterface<Refusal> {
  public:
    std::string Nobody() { return "postgresql://orbi3_writer@127.0.0.1:1/" + database_; }
};

TEST_P(RefusalTest, LeavesTheServerAsItWasAndTheNextSendCatchesUp) {
    const Refusal& c = GetParam();
    // libpq looks up the password when it connects, so the file has to be rewritten before the
    // send.
    WritePassFile(c.passWriter, "reader-pass");
    const auto file = History("a", Timeline(Record(2027, 1, 1, 0, 0), 50));
    const ServerSend send =
        SendHistoryToServer((static_cast<SendTest&>(*this).*c.info)(), file, kDevice, kInfo);
    EXPECT_EQ(send.fault, c.fault);
    const std::string text = ServerSendText(send);
    // Only the beginning is compared, since the server's or libpq's own reason follows it.
    EXPECT_EQ(text.rfind(c.words, 0), 0u) << text;
    EXPECT_NE(text.find("; записи будут переданы при следующем чтении"), std::string::npos);
    EXPECT_EQ(ServerRecords(), 0);

    WritePassFile("writer-pass", "reader-pass");
    const ServerSend next = SendHistoryToServer(WriterInfo(), file, kDevice, kInfo);
    EXPECT_TRUE(next.Sent()) << ServerSendText(next);
    EXPECT_EQ(ServerRecords(), 50);
}

// With a wrong password no session is opened, so it counts as Unreachable although the server is
// running. The reader logs in with its right password and is turned down only when the send needs
// to write, which is Refused.
const Refusal kRefusals[] = {
    {"wrong_password", &SendTest::WriterInfo, "not-the-password", ServerFault::Unreachable,
     "сервер истории недоступен: "},
    {"reader_role", &SendTest::ReaderInfo, "writer-pass", ServerFault::Refused,
     "сервер истории не принял записи: "},
};

// The name becomes part of the test's name, where GoogleTest takes only letters, digits and
// underscores, and it must be unique among the cases.
INSTANTIATE_TEST_SUITE_P(Cases, RefusalTest, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SendTest, NothingListeningIsUnreachableWithLibpqsReason) {
    const auto file = History("a", Timeline(Record(2027, 1, 1, 0, 0), 5));
    const ServerSend send = SendHistoryToServer(
        "postgresql://orbi3_writer@127.0.0.1:1/" + database_, file, kDevice, kInfo);
    EXPECT_EQ(send.fault, ServerFault::Unreachable);
    EXPECT_NE(ServerSendText(send).find("127.0.0.1"), std::string::npos) << ServerSendText(send);
}

TEST_F(SendTest, ANewerSchemaIsRefusedAndLeftUntouched) {
    {
        PgConnection owner(AdminInfo(database_), std::chrono::seconds(30));
        owner.Execute("UPDATE orbi3_schema SET version = 99");
    }
    const auto file = History("a", Timeline(Record(2027, 1, 1, 0, 0), 5));
    const ServerSend send = SendHistoryToServer(WriterInfo(), file, kDevice, kInfo);
    EXPECT_EQ(send.fault, ServerFault::NewerSchema);
    EXPECT_EQ(ServerSendText(send),
              "история на сервере ведется более новой версией программы (схема 99, эта программа "
              "знает 1); сервер не изменен");
    EXPECT_EQ(ServerRecords(), 0);
    EXPECT_EQ(Count("SELECT version FROM orbi3_schema"), 99);
    // Reading back is refused like sending, so a newer schema is not read by guesswork either.
    const auto back = LoadServerRecords(ReaderInfo(), kDevice, {2027, 1, 1}, {2027, 1, 2});
    EXPECT_EQ(back.fault, ServerFault::NewerSchema);
}

TEST_F(SendTest, RecordsWithADateNoCalendarHasStayLocalAndAreCounted) {
    auto records = Timeline(Record(2027, 2, 27, 0, 0), 10);
    // The local store takes 30 February, but no PostgreSQL date can hold it. The send still
    // succeeds with the other ten, and this one is counted in impossible.
    records.push_back(Record(2027, 2, 30, 12, 0));
    std::sort(records.begin(), records.end());
    const auto file = History("a", records);
    const ServerSend send = SendHistoryToServer(WriterInfo(), file, kDevice, kInfo);
    ASSERT_TRUE(send.Sent()) << ServerSendText(send);
    EXPECT_EQ(send.impossible, 1);
    EXPECT_EQ(ServerRecords(), 10);
    EXPECT_NE(ServerSendText(send).find("записей с несуществующей датой не передано: 1"),
              std::string::npos);
}

TEST_F(SendTest, ReadBackGivesTheLocalHistorysRecordsForAnySiteName) {
    // The quotes, the semicolon and the dashes would change a statement if the name were pasted
    // into its text, so it has to travel as a value and come back unchanged. The number 31 is the
    // one given to the send; the local read was recorded as device 2.
    const ServerDevice device{"Котельная «Север» 'N3' \"старая\"; DROP TABLE sites;--", 31};
    const auto ring = Timeline(Record(2026, 12, 30, 0, 0), 1020);
    const auto file = History("a", ring);
    ASSERT_TRUE(SendHistoryToServer(WriterInfo(), file, device, kInfo).Sent());

    auto local = HistoryStore::Open(file, HistoryAccess::Look);
    ASSERT_TRUE(local);
    const auto expected = local.value->Records({2027, 1, 2}, {2027, 1, 5});
    const auto back = LoadServerRecords(ReaderInfo(), device, {2027, 1, 2}, {2027, 1, 5});
    ASSERT_TRUE(back) << back.detail;
    // Two empty lists would also be equal, so the range must be shown to hold records. The ring
    // starts on 30 December, before it.
    EXPECT_FALSE(back.value.empty());
    EXPECT_EQ(back.value, expected.value);

    const auto devices = LoadServerDevices(ReaderInfo());
    ASSERT_TRUE(devices) << devices.detail;
    ASSERT_EQ(devices.value.size(), 1u);
    EXPECT_EQ(devices.value[0].device.site, device.site);
    EXPECT_EQ(devices.value[0].device.device, 31);
    EXPECT_EQ(devices.value[0].records, 1020);
    // The span names times only.
    auto timeOf = [](HistoryRecord r) {
        // With the measured values zeroed, comparing whole records compares only their times.
        r.data0 = r.data1 = r.data7 = 0;
        return r;
    };
    EXPECT_EQ(devices.value[0].first, timeOf(ring.front()));
    EXPECT_EQ(devices.value[0].last, timeOf(ring.back()));
    EXPECT_TRUE(LoadServerRecords(ReaderInfo(), {"нет такого", 1}, {2027, 1, 1}, {2027, 12, 31})
                    .value.empty());
}

TEST_F(SendTest, ADatabaseWithoutTheTablesGetsThemFromItsFirstSender) {
    {
        PgConnection owner(AdminInfo(database_), std::chrono::seconds(30));
        // The view goes first, because PostgreSQL will not drop a table that a view still depends
        // on.
        owner.ExecuteScript(
            "DROP VIEW records; DROP TABLE reads, device_records, devices, sites, orbi3_schema");
    }
    const auto file = History("a", Timeline(Record(2027, 1, 1, 0, 0), 5));
    // The sender logs in as the superuser here, who has the right to create tables. Counting
    // through records below shows that the view came back too.
    const ServerSend send = SendHistoryToServer(AdminInfo(database_), file, kDevice, kInfo);
    ASSERT_TRUE(send.Sent()) << ServerSendText(send);
    EXPECT_EQ(Count("SELECT version FROM orbi3_schema"), kServerSchemaVersion);
    EXPECT_EQ(Count("SELECT count(*) FROM records WHERE site = 'Котельная 3' AND device = 2"), 5);
}

}  // namespace
}  // namespace server_test
