// orbi3-cli with the shared history, through the real binary: reads from
// the simulator on a pseudo-terminal sent to the tests' PostgreSQL server,
// the server's records printed as the local history's are, a server away
// during a read and `history sync` afterwards.

#include <gtest/gtest.h>

#include <QProcess>

#include "../cli/cli_process.h"
#include "server_fixture.h"
#include "sim/archive.h"
#include "sim/simulator.h"

namespace server_test {
namespace {

// Runs the built orbi3-cli as a child process and checks its exit code, output and the rows it
// leaves in a database made for each test. RunCli starts the binary, and FinishCli turns the
// finished process into a CliResult. The fixture opens the database, puts devices 2 and 3 on the
// simulated bus and opens the pseudo-terminal, whose path Read then puts into the arguments. Reads
// and syncs that must succeed log in through WriterInfo, listings and reports through ReaderInfo.
CliResult RunCli(const QStringList& args) {
    QProcess process;
    process.setProgram(QStringLiteral(ORBI3_CLI_PATH));
    process.setArguments(args);
    process.start();
    if (!process.waitForStarted(kHangGuardMs)) {
        ADD_FAILURE() << "orbi3-cli did not start";
        return {};
    }
    // With its input at end of file, a command that reads stdin ends instead of waiting for the
    // guard time.
    process.closeWriteChannel();
    return FinishCli(process);
}

class CliServerTest : public ServerTest {
  protected:
    void SetUp() override {
        // Opening the database also sets PGPASSFILE in this process. The child processes inherit
        // it, so the connection strings need no password.
        ServerTest::SetUp();
        simulator_.GetBus().AddDevice(2, sim::GenerateArchive(7));
        simulator_.GetBus().AddDevice(3, sim::GenerateArchive(8));
        ASSERT_NO_THROW(simulator_.StartPty());
    }
    // The port is known only after StartPty, so the arguments are built at each call. Speed and
    // stop bits must match simulator_'s settings.
    QStringList Read(std::initializer_list<std::string> args) {
        QStringList list = Args({"read", "--port", simulator_.PortPath(), "--baud", "115200",
                                 "--stop-bits", "2", "--tx-delay", "1"});
        return list << Args(args);
    }
    std::string File(const std::string& name) { return folder_.PathOf(name).string(); }

    sim::Simulator simulator_{sim::LineSettings{.baud = 115200, .parity = 'N', .stopBits = 2}};
};

TEST_F(CliServerTest, AReadLandsOnTheServerOnceAndComesBackAsTheLocalHistory) {
    const std::string file = File("Котельная 3.dat");
    ASSERT_EQ(RunCli(Args({"create", file})).exitCode, 0);
    const CliResult first = RunCli(Read({"--device", "2", "--server", WriterInfo(), file}));
    ASSERT_EQ(first.exitCode, 0) << first.err;
    EXPECT_EQ(Lines(first.out).back(), "сервер истории: передано записей 1020, новых 1020");
    const CliResult again = RunCli(Read({"--device", "2", "--server", WriterInfo(), file}));
    // The second read finds the same 1020 records, which the server has already confirmed, so none
    // is even offered: 0 sent, not 1020 sent with 0 new.
    EXPECT_EQ(Lines(again.out).back(), "сервер истории: передано записей 0, новых 0");
    EXPECT_EQ(Count("SELECT count(*) FROM records WHERE site = 'Котельная 3' AND device = 2"),
              1020);

    for (const char* csv : {"", "--csv"}) {
        QStringList local = Args({"history"});
        QStringList remote =
            Args({"history", "--server", ReaderInfo(), "--site", "Котельная 3", "--device", "2"});
        if (*csv) {
            local << csv;
            remote << csv;
        }
        local << QString::fromStdString(file);
        const CliResult fromFile = RunCli(local);
        const CliResult fromServer = RunCli(remote);
        ASSERT_EQ(fromServer.exitCode, 0) << fromServer.err;
        // One heading line and 1020 records.
        EXPECT_EQ(Lines(fromFile.out).size(), 1021u);
        EXPECT_EQ(fromServer.out, fromFile.out) << csv;
    }
    // The report of a period from the server equals the file's but for
    // where it says it came from.
    const std::string local = File("local.csv");
    const std::string remote = File("remote.csv");
    ASSERT_EQ(RunCli(Args({"report", "--from", "01.06.2026", "--to", "30.06.2026", "--table", local,
                           file}))
                  .exitCode,
              0);
    const CliResult report =
        RunCli(Args({"report", "--server", ReaderInfo(), "--site", "Котельная 3", "--device", "2",
                     "--from", "01.06.2026", "--to", "30.06.2026", "--table", remote}));
    ASSERT_EQ(report.exitCode, 0) << report.err;
    auto localLines = Lines(ReadFile(local));
    auto remoteLines = Lines(ReadFile(remote));
    // The loop below indexes both reports by the local one's size, so a difference has to end the
    // test here.
    ASSERT_EQ(localLines.size(), remoteLines.size());
    ASSERT_GT(localLines.size(), 10u);
    EXPECT_EQ(remoteLines[1], "Архивный файл;Котельная 3, устройство 2\r");
    EXPECT_EQ(remoteLines[2], "История;сервер истории\r");
    for (std::size_t i = 3; i < localLines.size(); ++i) {
        if (localLines[i].rfind("Отчет составлен", 0) == 0) continue;
        EXPECT_EQ(remoteLines[i], localLines[i]) << "line " << i;
    }

    // The reader's role is enough here: the fixture has already made the tables as the superuser,
    // so the command only finds them.
    const CliResult init = RunCli(Args({"history", "server-init", "--server", ReaderInfo()}));
    EXPECT_EQ(init.out, "таблицы истории на сервере есть, версия 1\n") << init.err;

    const CliResult list = RunCli(Args({"history", "--server", ReaderInfo()}));
    ASSERT_EQ(list.exitCode, 0) << list.err;
    ASSERT_EQ(Lines(list.out).size(), 2u);
    EXPECT_EQ(Lines(list.out)[1].rfind("Котельная 3 | 2 | 1020 | ", 0), 0u) << list.out;
}

TEST_F(CliServerTest, ABatchReadSendsEachDeviceUnderItsFoldersName) {
    const std::string folder = File("kotelnaya-3");
    const CliResult batch =
        RunCli(Read({"--device", "2,3", "--dir", folder, "--server", WriterInfo()}));
    ASSERT_EQ(batch.exitCode, 0) << batch.err;
    const auto lines = Lines(batch.out);
    // Without two lines, size() - 2 would wrap around to a huge index.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2],
              "устройство 2: сервер истории: передано записей 1020, новых 1020");
    EXPECT_EQ(lines.back(), "устройство 3: сервер истории: передано записей 1020, новых 1020");
    EXPECT_EQ(Count("SELECT count(*) FROM records WHERE site = 'kotelnaya-3'"), 2040);
}

TEST_F(CliServerTest, AServerAwayCostsTheReadNothingAndSyncSendsWhatWasMissed) {
    const std::string file = File("arch.dat");
    ASSERT_EQ(RunCli(Args({"create", file})).exitCode, 0);
    const std::string away = "postgresql://orbi3_writer@127.0.0.1:1/" + database_;
    const CliResult read =
        RunCli(Read({"--device", "2", "--server", away, "--site", "Котельная 3", file}));
    // A server that can't be reached leaves the exit code at 0, because the local file got its
    // records. The complaint goes to stderr and stdout still ends with the local count.
    EXPECT_EQ(read.exitCode, 0);
    EXPECT_EQ(Lines(read.out).back().rfind("Добавлено записей: 1020", 0), 0u) << read.out;
    EXPECT_EQ(read.err.rfind("сервер истории недоступен: ", 0), 0u) << read.err;
    EXPECT_NE(read.err.find("; записи будут переданы при следующем чтении\n"), std::string::npos);
    EXPECT_EQ(Lines(read.err).size(), 1u) << "one line, whatever libpq's message holds";
    EXPECT_EQ(Count("SELECT count(*) FROM device_records"), 0);

    const CliResult sync =
        RunCli(Args({"history", "sync", "--server", WriterInfo(), "--site", "Котельная 3", file}));
    ASSERT_EQ(sync.exitCode, 0) << sync.err;
    EXPECT_EQ(sync.out, folder_.PathOf("arch.dat").string() +
                            ": сервер истории: передано записей 1020, новых 1020\n");
    EXPECT_EQ(Count("SELECT count(*) FROM records WHERE site = 'Котельная 3' AND device = 2"), 1020)
        << "the device of the file's last read";

    // Sending is all that sync does, so here the same dead address gives exit code 1, even though
    // the other server already holds every record.
    const CliResult refused = RunCli(Args({"history", "sync", "--server", away, file}));
    EXPECT_EQ(refused.exitCode, 1);
}

}  // namespace
}  // namespace server_test
