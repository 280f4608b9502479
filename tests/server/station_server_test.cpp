// orbi3-station with the shared history: the real program reads two lines
// of the simulator (a pseudo-terminal and a TCP port) and sends each
// device's new records to the tests' PostgreSQL server, a site's own
// server and the station's for the other.

#include <gtest/gtest.h>
#include <signal.h>

#include <QElapsedTimer>
#include <QProcess>
#include <fstream>

#include "server_fixture.h"
#include "sim/simulator.h"

namespace server_test {
namespace {

// Runs the built orbi3-station on a configuration written by the test and checks that the records
// of three simulated devices reach the database under their sites' names. Both simulators start
// first, since their port paths go into the configuration. The test then gathers the station's
// output until three sends are reported, stops it with SIGTERM and counts the rows. This guard
// bounds the wait for the sends and, separately, the wait for the exit.
constexpr int kHangGuardMs = 150'000;

int CountIn(const std::string& text, const std::string& part) {
    int count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

class StationServerTest : public ServerTest {};

TEST_F(StationServerTest, EachDevicesReadLandsOnTheServerOfItsSite) {
    sim::Simulator serial{sim::LineSettings{.baud = 115200, .parity = 'N', .stopBits = 2}};
    serial.GetBus().AddDevice(1, sim::GenerateArchive(21));
    serial.GetBus().AddDevice(2, sim::GenerateArchive(22));
    ASSERT_NO_THROW(serial.StartPty());
    sim::Simulator network{sim::LineSettings{.baud = 115200, .parity = 'N', .stopBits = 2}};
    network.GetBus().AddDevice(3, sim::GenerateArchive(23));
    sim::NetOptions net;
    // Port 0 lets the system pick a free one; PortPath gives the real address once the network
    // side has started.
    net.address = sim::ParseNetAddress("127.0.0.1:0");
    ASSERT_NO_THROW(network.StartNetwork(net));

    const std::string config = folder_.PathOf("station.toml").string();
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the station starts. The first site names its own server, while the second relies on the one
    // at the top, which TOML needs ahead of the first [[site]].
    std::ofstream(config) << "server = \"" << WriterInfo() << "\"\n\n"
                          << "[[site]]\nname = \"Котельная 3\"\nline = \"" << serial.PortPath()
                          << "\"\nbaud = 115200\ntx_delay = 1\ndevices = \"1,2\"\n"
                             "folder = \"k3\"\nevery = \"1h\"\nserver = \""
                          << WriterInfo() << "\"\n\n"
                          << "[[site]]\nname = \"Насосная «Север»\"\nline = \""
                          << network.PortPath()
                          << "\"\nbaud = 115200\ntx_delay = 1\ndevices = \"3\"\n"
                             "folder = \"pump\"\nevery = \"1h\"\n";

    QProcess station;
    station.start(QStringLiteral(ORBI3_STATION_PATH),
                  {QStringLiteral("run"), QString::fromStdString(config)});
    station.closeWriteChannel();
    std::string out;
    QElapsedTimer timer;
    timer.start();
    while (CountIn(out, ": сервер истории: передано записей 1020, новых 1020") < 3) {
        // On a timeout or an early exit the loop just stops, and the count below fails with the
        // output gathered so far.
        if (timer.elapsed() > kHangGuardMs || station.state() == QProcess::NotRunning) break;
        station.waitForReadyRead(200);
        out += station.readAllStandardOutput().toStdString();
    }
    ::kill(static_cast<pid_t>(station.processId()), SIGTERM);
    ASSERT_TRUE(station.waitForFinished(kHangGuardMs));
    // Picks up what was printed between the last pass of the loop and the exit.
    out += station.readAllStandardOutput().toStdString();

    EXPECT_EQ(CountIn(out, ": сервер истории: передано записей 1020, новых 1020"), 3) << out;
    const auto records = [this](const std::string& site, int device) {
        return ServerTest::Count("SELECT count(*) FROM records WHERE site = '" + site +
                                 "' AND device = " + std::to_string(device));
    };
    EXPECT_EQ(records("Котельная 3", 1), 1020);
    EXPECT_EQ(records("Котельная 3", 2), 1020);
    EXPECT_EQ(records("Насосная «Север»", 3), 1020);
    // One row in reads for each of the three devices, marked with the program's name at the end of
    // the line's text.
    EXPECT_EQ(ServerTest::Count("SELECT count(*) FROM reads WHERE line LIKE '%orbi3-station'"), 3);
}

}  // namespace
}  // namespace server_test
