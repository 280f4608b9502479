// orbi3-station as a service runs it: the real program on a schedule of
// seconds, its lines the simulator's pseudo-terminals in this process,
// stopped with SIGTERM. Outcomes only: which tries, which files, what the
// journal and the status say; no durations.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "archive/sqlite_db.h"
#include "exchange/protocol.h"
#include "platform/local_time.h"
#include "sim/simulator.h"
#include "support/sim_replies.h"
#include "support/temp_folder.h"

namespace {

using ::testing::HasSubstr;

// Only guards against a hung program; no case comes near them.
constexpr int kHangGuardMs = 150'000;

using Bytes = std::vector<std::uint8_t>;

// A file that cannot be opened reads as an empty vector instead of raising an error, so two
// missing files would compare equal. The first case therefore also checks the stored files against
// the simulated archives.
Bytes FileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Moves on by one character after each hit, so overlapping matches count too: "aa" occurs twice in
// "aaa". The printed phrases searched for below do not overlap themselves, so for them the result
// is the plain number of occurrences.
int Count(const std::string& text, const std::string& part) {
    int count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// What is left of a program after it ends. An exitCode of -1 means there was no normal exit, so an
// expectation of 0 or 1 fails for a killed or crashed program as well.
struct Finished {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs a program to its end and blocks meanwhile; QProcess buffers both outputs until they are
// read at the return. A program still running at the guard is killed and the case marked as
// failed, but a result is returned all the same so that the caller can print it.
Finished RunProgram(const char* program, const QStringList& args) {
    QProcess process;
    process.start(QString::fromUtf8(program), args);
    // The program sees end of input at once, so a read from standard input cannot keep it waiting.
    process.closeWriteChannel();
    if (!process.waitForFinished(kHangGuardMs)) {
        process.kill();
        process.waitForFinished();
        ADD_FAILURE() << program << " did not finish";
    }
    // exitCode() means something only after a normal exit, hence the check of exitStatus() first.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardOutput().toStdString(),
            process.readAllStandardError().toStdString()};
}

// The station running, its standard output read as it comes.
class Station {
  public:
    // Returns without waiting for the program to come up. A program that could not start shows
    // later, when WaitFor finds it not running and returns false.
    explicit Station(const std::string& config) {
        process_.start(QStringLiteral(ORBI3_STATION_PATH),
                       {QStringLiteral("run"), QString::fromStdString(config)});
        process_.closeWriteChannel();
    }
    // An ASSERT that fails between the start and Stop leaves the case early with the program still
    // running. It is killed here so that it does not outlive the case; after a completed Stop
    // there is nothing left to do.
    ~Station() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished();
        }
    }

    // Reads on until `done` holds for what came so far; false at the guard.
    bool WaitFor(const std::function<bool(const std::string&)>& done) {
        QElapsedTimer timer;
        timer.start();
        // The condition is tested on the whole output since the start, before any waiting, so a
        // second WaitFor can succeed on text an earlier one already took in. Testing it ahead of
        // the process state also lets text that came together with the exit count.
        while (!done(out_)) {
            if (timer.elapsed() > kHangGuardMs || process_.state() == QProcess::NotRunning)
                return false;
            // The wait is cut at 200 ms so that the guard and the process state are looked at
            // again even when nothing is printed. No event loop runs in these cases; it is this
            // call that lets QProcess take in output and notice an exit.
            process_.waitForReadyRead(200);
            // Appended as raw bytes, so a Cyrillic letter split between two chunks is whole again
            // once the second has arrived.
            out_ += process_.readAllStandardOutput().toStdString();
        }
        return true;
    }

    // Asks the program to end with SIGTERM and waits until it has. The result holds the complete
    // output since the start, with the part WaitFor consumed. If the guard runs out, the result
    // stays at its defaults, with exit code -1 and no text.
    Finished Stop() {
        ::kill(static_cast<pid_t>(process_.processId()), SIGTERM);
        Finished finished;
        if (!process_.waitForFinished(kHangGuardMs)) {
            ADD_FAILURE() << "the station did not stop";
            return finished;
        }
        out_ += process_.readAllStandardOutput().toStdString();
        finished.exitCode =
            process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
        finished.out = out_;
        // WaitFor takes only standard output, so everything written to standard error since the
        // start is still buffered here.
        finished.err = process_.readAllStandardError().toStdString();
        return finished;
    }

  private:
    QProcess process_;
    // Standard output since the start. It only ever grows at its end, so a position found in it by
    // one check stays right for the next.
    std::string out_;
};

// Records stamped up to an hour ago, so that no device counts as without
// new records.
sim::Archive RecentArchive(std::uint32_t seed) {
    // tm_mon counts from 0, so the month needs one added below: January is 0 here and 1 in the
    // archive.
    const std::tm now = LocalTimeOf(std::time(nullptr) - 3600);
    return sim::GenerateArchive(seed, {.second = now.tm_sec,
                                       .minute = now.tm_min,
                                       .hour = now.tm_hour,
                                       .day = now.tm_mday,
                                       .month = now.tm_mon + 1});
}

// Googletest builds the fixture anew for each case, so each has a folder of its own. The config
// lies directly in it, and the journal and the sites' folders, which the config names by relative
// paths, are expected beside it.
class StationRun : public ::testing::Test {
  protected:
    std::string Path(const std::string& name) const { return Utf8Of(temp_.PathOf(name)); }

    std::string WriteConfig(const std::string& text) {
        const std::string file = Path("station.toml");
        // The stream is a temporary, closed at the end of this statement, so the text is in the
        // file before a program is given its path.
        std::ofstream(temp_.PathOf("station.toml")) << text;
        return file;
    }

    // Counts journal rows by a condition that goes into the SQL as it stands, so text values need
    // their own single quotes. The cases call it only once the station has ended, when no more
    // rows are being added.
    std::int64_t JournalCount(const std::string& where) {
        SqliteDatabase db(temp_.PathOf("orbi3-station.journal.sqlite"), SqliteOpen::ReadOnly);
        return db.QueryInt(("SELECT count(*) FROM attempts WHERE " + where).c_str());
    }

    TempFolder temp_{"station-run"};
};

// Four sites with 3, 2, 1 and 1 devices make seven. Five of them answer; device 4 of the first
// site is absent and the line of the third refuses connections. The counts checked below follow
// from this: 7 devices in all, 5 without marks, 2 marked.
TEST_F(StationRun, ReadsEachLineOnItsScheduleAndTellsWhoIsQuiet) {
    sim::Simulator lineA{sim::LineSettings{.baud = 115200, .parity = 'N', .stopBits = 2}};
    sim::Simulator lineB{sim::LineSettings{.baud = 115200, .parity = 'N', .stopBits = 2}};
    const sim::Archive archive1 = RecentArchive(11);
    const sim::Archive archive2 = RecentArchive(12);
    const sim::Archive archive3 = RecentArchive(13);
    const sim::Archive archive5 = RecentArchive(15);
    lineA.GetBus().AddDevice(1, archive1);
    lineA.GetBus().AddDevice(2, archive2);
    lineB.GetBus().AddDevice(3, archive3);
    lineB.GetBus().AddDevice(5, archive5);
    ASSERT_NO_THROW(lineA.StartPty());
    ASSERT_NO_THROW(lineB.StartPty());
    // A third line through a serial device server: the simulator over TCP.
    sim::Simulator lineC{sim::LineSettings{.baud = 115200, .parity = 'N', .stopBits = 2}};
    const sim::Archive archive7 = RecentArchive(17);
    lineC.GetBus().AddDevice(7, archive7);
    sim::NetOptions net;
    // Port 0 lets the system pick a free port, so the config has to take the address from
    // PortPath() after the start.
    net.address = sim::ParseNetAddress("127.0.0.1:0");
    ASSERT_NO_THROW(lineC.StartNetwork(net));

    // Device 4 of line A is not there.
    const std::string config = WriteConfig(
        "retries = 1\nretry_pause = \"1s\"\nquiet_allowance = \"1h\"\n\n"
        "[[site]]\nname = \"Котельная 3\"\nline = \"" +
        lineA.PortPath() +
        "\"\nbaud = 115200\ntx_delay = 1\ndevices = \"1,2,4\"\nfolder = \"k3\"\nevery = \"2s\"\n\n"
        "[[site]]\nname = \"ЦТП 1\"\nline = \"" +
        lineB.PortPath() +
        "\"\nbaud = 115200\ntx_delay = 1\ndevices = \"3,5\"\nfolder = \"ctp-1\"\nevery = \"2s\"\n"
        "clock = \"03:00\"\n\n"
        "[[site]]\nname = \"Насосная\"\nline = \"tcp://127.0.0.1:9\"\ndevices = \"1\"\n"
        "folder = \"pump\"\nevery = \"1h\"\n\n"
        "[[site]]\nname = \"Водозабор\"\nline = \"" +
        lineC.PortPath() +
        "\"\nbaud = 115200\ntx_delay = 1\ndevices = \"7\"\nfolder = \"water\"\nevery = \"2s\"\n");

    // The check passes although one device is absent and one line refuses connections: its verdict
    // is on the settings, not on who answers.
    const Finished check =
        RunProgram(ORBI3_STATION_PATH, {"check", QString::fromStdString(config)});
    EXPECT_EQ(check.exitCode, 0) << check.err;
    EXPECT_EQ(check.out, config + ": настройки в порядке; площадок: 4, устройств: 7\n");

    Station station(config);
    // Two rounds of every device there; the absent one tried and retried.
    const bool rounds = station.WaitFor([](const std::string& out) {
        for (const char* device :
             {"Котельная 3, %s, устройство 1: прочитано",
              "Котельная 3, %s, устройство 2: прочитано", "ЦТП 1, %s, устройство 3: прочитано",
              "ЦТП 1, %s, устройство 5: прочитано", "Водозабор, %s, устройство 7: прочитано"}) {
            std::string text(device);
            // Only the part from the device number on is searched for, such as "устройство 1:
            // прочитано"; the site and the %s before it never reach the search. The number is
            // enough, because the five devices that answer have different ones and the other
            // device 1, on the refused line, is never read.
            text = text.substr(text.find("устройство"));
            if (Count(out, text) < 2) return false;
        }
        // Two failures of device 4 are the first try and its one retry, which the journal check
        // for try = 2 relies on.
        return Count(out, "устройство 4: нет ответа") >= 2;
    });
    // Stopped before the result of the wait is asserted, so that a failure message can show the
    // complete output.
    const Finished stopped = station.Stop();
    ASSERT_TRUE(rounds) << stopped.out << stopped.err;
    EXPECT_EQ(stopped.exitCode, 0) << stopped.err;
    EXPECT_THAT(stopped.out, HasSubstr("Станция остановлена\n"));
    EXPECT_THAT(stopped.out, HasSubstr("Насосная, tcp://127.0.0.1:9, устройство 1: линия не "
                                       "открылась — Подключение к tcp://127.0.0.1:9: соединение "
                                       "отвергнуто"));
    // The later rounds found the newest stored record at once.
    EXPECT_THAT(stopped.out, HasSubstr("устройство 1: прочитано — Закончено чтение архива; "
                                       "Добавлено записей: 0"));

    // The files as orbi3-cli read --dir makes them from the same devices.
    const Finished cliA =
        RunProgram(ORBI3_CLI_PATH, {"read", "--port", QString::fromStdString(lineA.PortPath()),
                                    "--baud", "115200", "--tx-delay", "1", "--device", "1,2",
                                    "--dir", QString::fromStdString(Path("cli-a"))});
    EXPECT_EQ(cliA.exitCode, 0) << cliA.out << cliA.err;
    for (const char* name : {"device-01.dat", "device-02.dat"}) {
        EXPECT_EQ(FileBytes(temp_.PathOf("k3") / name), FileBytes(temp_.PathOf("cli-a") / name))
            << name;
    }
    EXPECT_TRUE(sim_test::HoldsWholeArchive(Path("k3/device-01.dat"), archive1));
    EXPECT_TRUE(sim_test::HoldsWholeArchive(Path("k3/device-02.dat"), archive2));
    EXPECT_TRUE(sim_test::HoldsWholeArchive(Path("ctp-1/device-03.dat"), archive3));
    EXPECT_TRUE(sim_test::HoldsWholeArchive(Path("ctp-1/device-05.dat"), archive5));
    EXPECT_TRUE(sim_test::HoldsWholeArchive(Path("water/device-07.dat"), archive7));
    EXPECT_TRUE(std::filesystem::exists(temp_.PathOf("k3/device-01.history.sqlite")));
    // The absent device leaves no file, as with orbi3-cli.
    EXPECT_FALSE(std::filesystem::exists(temp_.PathOf("k3/device-04.dat")));

    // The journal holds every try that was printed.
    EXPECT_EQ(JournalCount("device > 0"), Count(stopped.out, ", устройство "));
    // At least two, not exactly two: how many rounds fit in before the stop depends on the speed
    // of the computer.
    EXPECT_GE(JournalCount("site = 'ЦТП 1' AND device = 5 AND outcome = 'прочитано' AND ok = 1"),
              2);
    // Just one read of device 1 adds all 1020 records, the first; the later ones find them stored
    // already.
    EXPECT_EQ(JournalCount("site = 'Котельная 3' AND device = 1 AND ok = 1 AND added = 1020"), 1);
    EXPECT_GE(JournalCount("device = 4 AND outcome = 'нет ответа' AND try = 2"), 1);
    // With retries = 1 there is the first try and one retry a second later. The next read is due
    // only after an hour, so the count is exact.
    EXPECT_EQ(JournalCount("site = 'Насосная' AND outcome = 'линия не открылась'"), 2);

    // The clock went out once at the first start (next at 03:00), byte for
    // byte as the journal says it was sent.
    EXPECT_EQ(lineA.GetBus().BroadcastFrames(), 0);
    EXPECT_EQ(lineB.GetBus().BroadcastFrames(), 1);
    // The journal keeps the clock command under device 0, as it goes to the whole line. That is
    // why the count of printed device tries above asks for device > 0.
    EXPECT_EQ(JournalCount("site = 'ЦТП 1' AND device = 0 AND outcome = 'время отправлено'"), 1);
    // Stays empty if no frame matches, and the size assertion below then ends the case before any
    // byte is indexed.
    std::vector<std::uint8_t> clockFrame;
    for (const auto& frame : lineB.GetBus().Frames()) {
        if (frame.size() >= 2 && frame[0] == 0 && frame[1] == 0x46) clockFrame = frame;
    }
    // Two leading bytes, then second, minute, hour, day and month at 2 to 6, then two bytes of
    // checksum.
    ASSERT_EQ(clockFrame.size(), 9u);
    // The checksum covers the seven bytes before it and travels low byte first: 0x1234 would be
    // sent as 0x34, 0x12.
    const std::uint16_t crc = Crc16(7, clockFrame.data());
    EXPECT_EQ(clockFrame[7], crc & 0xFF);
    EXPECT_EQ(clockFrame[8], crc >> 8);
    // The computer's clock, a minute or so after the frame went out.
    const std::tm now = LocalTimeOf(std::time(nullptr));
    // Both moments become minutes counted with the day of the month, so a midnight in between does
    // no harm: 23:59 on the 12th gives 18719 and 00:01 on the 13th gives 18721, two minutes apart.
    // Seconds are left out.
    const int sentMinutes = clockFrame[5] * 1440 + clockFrame[4] * 60 + clockFrame[3];
    const int nowMinutes = now.tm_mday * 1440 + now.tm_hour * 60 + now.tm_min;
    EXPECT_EQ(clockFrame[6], now.tm_mon + 1);
    EXPECT_LE(nowMinutes - sentMinutes, 5);
    EXPECT_GE(nowMinutes - sentMinutes, 0);
    char sent[64];
    // Rebuilt from the bytes on the wire in the form the station prints, so the message is held to
    // what was really sent. Bytes 2 to 6 of 5, 30, 6, 12, 3 give "06:30:05 12.03".
    std::snprintf(sent, sizeof sent, "%02d:%02d:%02d %02d.%02d", clockFrame[4], clockFrame[3],
                  clockFrame[2], clockFrame[5], clockFrame[6]);
    EXPECT_THAT(
        stopped.out,
        HasSubstr(", все устройства: время отправлено — время компьютера " + std::string(sent) +
                  " отправлено устройствам линии (ответа на эту команду нет)"));

    // The status: the absent device and the unreachable line are marked.
    const Finished status =
        RunProgram(ORBI3_STATION_PATH, {"status", QString::fromStdString(config)});
    // An exit code of 1 goes with marked devices here; it does not mean that the command itself
    // failed.
    EXPECT_EQ(status.exitCode, 1) << status.err;
    EXPECT_EQ(Count(status.out, "ВНИМАНИЕ"), 2) << status.out;
    // The text runs over the line break, so the mark must stand at the end of this very device's
    // heading, with its last try right below.
    EXPECT_THAT(status.out, HasSubstr("Котельная 3, " + lineA.PortPath() + ", устройство 4 (" +
                                      Path("k3/device-04.dat") +
                                      ")  ВНИМАНИЕ\n"
                                      "  последняя попытка: "));
    EXPECT_THAT(status.out, HasSubstr("  ! ни одного удачного чтения\n"));
    EXPECT_THAT(status.out, HasSubstr("  записей в истории: 1020\n"));

    const Finished json =
        RunProgram(ORBI3_STATION_PATH, {"status", QString::fromStdString(config), "--json"});
    EXPECT_EQ(json.exitCode, 1);
    EXPECT_EQ(Count(json.out, "\"device\": "), 7);
    // The seven devices less the two marked ones.
    EXPECT_EQ(Count(json.out, "\"marks\": []"), 5) << json.out;
    EXPECT_THAT(json.out, HasSubstr("\"history_records\": 1020"));
    EXPECT_THAT(json.out, HasSubstr("\"marks\": [\"ни одного удачного чтения\"]"));
    // Other programs take it as JSON.
    QJsonParseError parseError;
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray::fromStdString(json.out), &parseError);
    ASSERT_EQ(parseError.error, QJsonParseError::NoError) << json.out;
    ASSERT_TRUE(document.isArray());
    EXPECT_EQ(document.array().size(), 7);
    // The entries keep the order of the config: devices 1, 2 and 4 take places 0 to 2, devices 3
    // and 5 places 3 and 4, so place 5 is the site with the refused line.
    EXPECT_EQ(document.array().at(5).toObject().value("site").toString().toStdString(), "Насосная");

    // With an allowance of a second, every device read is marked too.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    std::string strict = FileText(config);
    // find gives the first "1h" in quotes, which is quiet_allowance at the top; the interval of
    // the third site has the same value but comes later and stays.
    strict.replace(strict.find("\"1h\""), 4, "\"1s\"");
    // Lies in the same folder as the first config, so the status is drawn from the reads already
    // made there.
    std::ofstream(temp_.PathOf("strict.toml")) << strict;
    const Finished quiet =
        RunProgram(ORBI3_STATION_PATH, {"status", QString::fromStdString(Path("strict.toml"))});
    EXPECT_EQ(quiet.exitCode, 1);
    // Five, not seven: this mark names the last good read, and the two devices never read have
    // none.
    EXPECT_EQ(Count(quiet.out, "  ! нет удачного чтения с "), 5) << quiet.out;
}

// A line lost in the middle of a read: its device's try says so and the
// line is tried again later; the other line goes on reading meanwhile.
TEST_F(StationRun, ALineLostInTheMiddleOfAReadHoldsUpNoOtherLine) {
    sim::Simulator slow{sim::LineSettings{.baud = 1200, .parity = 'N', .stopBits = 2}};
    sim::Simulator fast{sim::LineSettings{.baud = 115200, .parity = 'N', .stopBits = 2}};
    slow.GetBus().AddDevice(1, RecentArchive(31));
    fast.GetBus().AddDevice(2, RecentArchive(32));
    ASSERT_NO_THROW(slow.StartPty());
    ASSERT_NO_THROW(fast.StartPty());
    // The slow line is read once a day, so after the loss it gets its one retry and then nothing
    // more within the case. The fast line is due every second and shows whether reading goes on.
    const std::string config = WriteConfig(
        "retries = 1\nretry_pause = \"1s\"\n\n"
        "[[site]]\nname = \"Котельная 3\"\nline = \"" +
        slow.PortPath() +
        "\"\nbaud = 1200\ntx_delay = 1\ndevices = \"1\"\nfolder = \"k3\"\nevery = \"1d\"\n\n"
        "[[site]]\nname = \"ЦТП 1\"\nline = \"" +
        fast.PortPath() +
        "\"\nbaud = 115200\ntx_delay = 1\ndevices = \"2\"\nfolder = \"ctp-1\"\nevery = \"1s\"\n");
    Station station(config);
    ASSERT_TRUE(station.WaitFor(
        [](const std::string& out) { return out.find("Станция запущена") != std::string::npos; }));
    // Some blocks of the slow read in, then its line goes.
    while (!std::filesystem::exists(temp_.PathOf("k3/device-01.dat")))
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // A whole read at 1200 bit/s takes over a minute, so three seconds after the file appears the
    // read is still under way.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    slow.Stop();
    int readsBefore = 0;
    // Waits for the failed retry, and on the way counts what the fast line had printed before the
    // slow site first appeared. Output is only appended, so that first position and the count stay
    // the same however often the condition is tested.
    const bool lost = station.WaitFor([&readsBefore](const std::string& out) {
        const std::size_t at = out.find("Котельная 3");
        if (at == std::string::npos) return false;
        readsBefore = Count(out.substr(0, at), "ЦТП 1");
        return out.find("линия не открылась", at) != std::string::npos;
    });
    // The fast line read on while the slow one was lost and tried again.
    const bool fastOn = station.WaitFor([&readsBefore](const std::string& out) {
        // If the fast line had four entries before the loss, this waits for six.
        return Count(out, "ЦТП 1, ") >= readsBefore + 2;
    });
    const Finished stopped = station.Stop();
    ASSERT_TRUE(lost) << stopped.out;
    EXPECT_TRUE(fastOn) << stopped.out;
    EXPECT_EQ(stopped.exitCode, 0) << stopped.err;
    EXPECT_THAT(stopped.out,
                HasSubstr("Котельная 3, " + slow.PortPath() + ", устройство 1: линия потеряна — "));
    // Exact counts hold because the loss is try 1, the line that no longer opens is try 2, and the
    // next read is a day away.
    EXPECT_EQ(JournalCount("site = 'Котельная 3' AND outcome = 'линия потеряна' AND try = 1"), 1);
    EXPECT_EQ(JournalCount("site = 'Котельная 3' AND outcome = 'линия не открылась' AND try = 2"),
              1);
    EXPECT_GE(JournalCount("site = 'ЦТП 1' AND ok = 1"), 3);
}

// A stop in the middle of a slow read: the read ends at its next block, the
// file keeps what was read, and the read is due again at the next start.
TEST_F(StationRun, AStopEndsTheReadAtItsNextBlockAndTheFileKeepsWhatWasRead) {
    sim::Simulator line{sim::LineSettings{.baud = 1200, .parity = 'N', .stopBits = 2}};
    const sim::Archive archive = RecentArchive(21);
    line.GetBus().AddDevice(7, archive);
    ASSERT_NO_THROW(line.StartPty());
    const std::string config = WriteConfig(
        "[[site]]\nname = \"Котельная 3\"\nline = \"" + line.PortPath() +
        "\"\nbaud = 1200\ntx_delay = 1\ndevices = \"7\"\nfolder = \"k3\"\nevery = \"1d\"\n");
    {
        // The inner block ends the station before its journal and file are examined.
        Station station(config);
        ASSERT_TRUE(station.WaitFor([](const std::string& out) {
            return out.find("Станция запущена") != std::string::npos;
        }));
        // A few of the 64 blocks, each over a second at 1200 bit/s.
        while (!std::filesystem::exists(temp_.PathOf("k3/device-07.dat")))
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // At over a second a block, four seconds allow only a few more blocks, so the stop falls
        // well inside the read.
        std::this_thread::sleep_for(std::chrono::seconds(4));
        const Finished stopped = station.Stop();
        EXPECT_EQ(stopped.exitCode, 0) << stopped.err;
        EXPECT_THAT(stopped.out, HasSubstr("Остановка: чтения заканчиваются на следующем блоке\n"));
        EXPECT_THAT(stopped.out, HasSubstr("устройство 7: остановлено — файл создан; "));
        EXPECT_THAT(stopped.out, HasSubstr("Станция остановлена\n"));
    }
    // A stopped read counts as not successful even though it added records; 1020 would be the
    // whole archive.
    EXPECT_EQ(JournalCount("outcome = 'остановлено' AND ok = 0 AND added > 0 AND added < 1020"), 1);
    // The file has its full size after a partial read, so the size says nothing about
    // completeness; the next check looks at the contents.
    EXPECT_EQ(FileBytes(temp_.PathOf("k3/device-07.dat")).size(), 8196u);
    EXPECT_FALSE(sim_test::HoldsWholeArchive(Path("k3/device-07.dat"), archive));

    // Taken before the status runs. Had the stopped read counted as done, the next one would be
    // due about 86400 seconds on, far beyond the 60 allowed below.
    const std::time_t before = std::time(nullptr);
    const Finished status =
        RunProgram(ORBI3_STATION_PATH, {"status", QString::fromStdString(config), "--json"});
    const std::size_t at = status.out.find("\"next_read_moment\": ");
    ASSERT_NE(at, std::string::npos) << status.out;
    // 20 is the length of the key with its quotes, colon and space. stoll stops at the first
    // character that is not a digit, so the rest of the JSON does not matter.
    EXPECT_LE(std::stoll(status.out.substr(at + 20)), before + 60) << status.out;
}

}  // namespace
