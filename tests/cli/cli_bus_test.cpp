// orbi3-cli's bus tools as scripts use them: several devices in one go,
// the scan, the exchange log on standard error and the port list. The
// built programs are started; the devices are the simulator's, served from
// this process on a pseudo-terminal or by orbi3-sim. Outcomes only.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli_process.h"
#include "serial/comport.h"
#include "sim/simulator.h"
#include "support/sim_replies.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// Closing the write channel gives the program an end of input at once, so a question to the user
// cannot keep it waiting; the clock test relies on this. The arguments go over as a list without a
// shell, so paths need no quoting.
CliResult RunCli(const QStringList& args) {
    QProcess process;
    process.setProgram(QStringLiteral(ORBI3_CLI_PATH));
    process.setArguments(args);
    process.start();
    process.closeWriteChannel();
    return FinishCli(process);
}

// Counts lines, not occurrences: a line that holds the part twice adds 1. The log checks below
// therefore count log entries.
int CountContaining(const std::string& text, const std::string& part) {
    int count = 0;
    for (const std::string& line : Lines(text)) count += line.find(part) != std::string::npos;
    return count;
}

// Every record a never-filled file takes from the device, bar the four
// oldest, which carry the end markers.
class CliBusTest : public ::testing::Test {
  protected:
    // Puts four devices on the line: 1 and 5 answer, 3 answers that it is busy, and 9 answers with
    // a bad checksum. Other numbers stay silent, which the tests use as devices that are not
    // there.
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        sim::Bus& bus = simulator_.GetBus();
        bus.AddDevice(1, archive1_);
        // The pointers lead into the simulator's bus and are not owned here; tests use them to
        // change a fault or read counters while the simulator runs.
        busy_ = &bus.AddDevice(3, sim::GenerateArchive(3));
        busy_->SetFault(sim::Fault::ExceptionReply(sim::kExceptionBusy, sim::ExceptionForm::Whole));
        device5_ = &bus.AddDevice(5, archive5_);
        bus.AddDevice(9, sim::GenerateArchive(9)).SetFault(sim::Fault::BadCrc());
        // The port has a path only once the pseudo-terminal is open, so this comes before
        // PortPath. A failure here ends SetUp, and GoogleTest then skips the test body.
        ASSERT_NO_THROW(simulator_.StartPty());
        port_ = simulator_.PortPath();
    }

    std::string Path(const std::string& name) const {
        return dir_.path().toStdString() + "/" + name;
    }

    // Fast line and a short pause, since waiting is not the point here.
    QStringList Command(const std::string& command, std::initializer_list<std::string> extra) {
        // The common options come first and the test's own last, so a file name given in extra
        // ends up as the last argument. The baud rate must match the simulator's line settings
        // below.
        QStringList args = Args({command, "--port", port_, "--baud", "115200", "--tx-delay", "1"});
        args << Args(extra);
        return args;
    }

    // Declared first and so destroyed last: the folder and its files are removed after the
    // simulator is gone.
    QTemporaryDir dir_;
    // Kept so that the files can be compared with what the devices sent. Each device has its own
    // archive number, so that records which land in the other device's file can be noticed.
    const sim::Archive archive1_ = sim::GenerateArchive(101);
    const sim::Archive archive5_ = sim::GenerateArchive(105);
    sim::Simulator simulator_{sim::LineSettings{.baud = 115200, .parity = 'N', .stopBits = 2}};
    sim::Device* busy_ = nullptr;
    sim::Device* device5_ = nullptr;
    std::string port_;
};

// ---------------------------------------------------------------- several devices

TEST_F(CliBusTest, ReadsEachDeviceIntoItsOwnFileAndReportsTheOneThatFails) {
    const std::string folder = Path("site/bus-1");
    // Present already: merged into; the others are created.
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
    // 8196 bytes are the 1024 slots of 8 bytes and 4 bytes more; all of them 0xFF is a file never
    // filled.
    WriteBytes(folder + "/device-05.dat", Bytes(8196, 0xFF));

    // The list mixes single numbers with a range, and 3-3 is a range of one, so three devices are
    // read.
    const CliResult r = RunCli(Command("read", {"--device", "1,3-3,5", "--dir", folder}));

    // One failed device is enough for exit code 1, although the other two were read in full. The
    // 1020 records in their lines are 64 blocks of 16 less the four end markers.
    EXPECT_EQ(r.exitCode, 1) << r.err;
    // Each line ends with what its file took, as a single read says it.
    EXPECT_THAT(Lines(r.out),
                ::testing::ElementsAre(
                    StartsWith("устройство 1 → " + folder +
                               "/device-01.dat: файл создан; Закончено чтение архива; "
                               "Добавлено записей: 1020, с "),
                    "устройство 3 → " + folder + "/device-03.dat: файл создан; ошибка: " +
                        "устройство 3 " + port_ + " Идет запись базы данных. Ждите.",
                    StartsWith("устройство 5 → " + folder +
                               "/device-05.dat: Закончено чтение архива; "
                               "Добавлено записей: 1020, с "),
                    "Прочитано устройств: 2 из 3"));
    EXPECT_TRUE(sim_test::HoldsWholeArchive(folder + "/device-01.dat", archive1_));
    EXPECT_TRUE(sim_test::HoldsWholeArchive(folder + "/device-05.dat", archive5_));
    // The busy device did answer, so its new file stays, at full size but without records. A
    // device that gives no answer has its new file deleted, as the next test shows.
    EXPECT_EQ(ReadBytes(folder + "/device-03.dat").size(), 8196u);
    // The busy answer ends this device's read: the one request is not repeated.
    EXPECT_EQ(busy_->ValidRequests(), 1);

    // Again, with the busy device over: each file takes only what is new,
    // which is nothing, after one block.
    busy_->ClearFaults();
    const Bytes file5 = ReadBytes(folder + "/device-05.dat");
    // Clears the 64 blocks of the first run, so that the check below sees the second run alone.
    device5_->ResetCounters();
    const CliResult again = RunCli(Command("read", {"--device", "3,5", "--dir", folder}));
    EXPECT_EQ(again.exitCode, 0) << again.err;
    // Block 1 holds the newest records. As the file has them already, the read stops there and
    // does not ask for blocks 2 to 64.
    EXPECT_EQ(device5_->RequestedBlocks(), std::vector<int>{1});
    EXPECT_EQ(ReadBytes(folder + "/device-05.dat"), file5);
    EXPECT_THAT(again.out, HasSubstr("Прочитано устройств: 2 из 2"));
    // The line break right after the 0 matters: with nothing added, the line ends there and has no
    // period starting with ", с ".
    EXPECT_THAT(again.out, HasSubstr("/device-05.dat: Закончено чтение архива; "
                                     "Добавлено записей: 0\n"));
}

TEST_F(CliBusTest, ADeviceThatDoesNotAnswerLeavesNoNewFileBehind) {
    const std::string folder = Path("site");
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
    // There before: kept whatever the read does.
    WriteBytes(folder + "/device-04.dat", Bytes(8196, 0xFF));

    // Devices 2 and 4 are not on the bus. The numbers are out of order on purpose: the lines below
    // must follow the list as given, and device 1 must still be read after two failures.
    const CliResult r = RunCli(Command("read", {"--device", "2,4,1", "--dir", folder}));

    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_THAT(
        Lines(r.out),
        ::testing::ElementsAre(
            "устройство 2 → " + folder + "/device-02.dat: файл создан; ошибка: устройство 2 " +
                port_ + " не отвечает на запрос; файл удален: в него ничего не прочитано",
            StartsWith("устройство 4 → " + folder + "/device-04.dat: ошибка: устройство 4 " +
                       port_ + " не отвечает на запрос"),
            StartsWith("устройство 1 → " + folder + "/device-01.dat: файл создан; "),
            "Прочитано устройств: 1 из 3"));
    // The file was created for this read and got nothing, so it is deleted again. The file of
    // device 4 failed in the same way but was there before, so it stays.
    EXPECT_FALSE(QFile::exists(QString::fromStdString(folder + "/device-02.dat")));
    EXPECT_EQ(ReadBytes(folder + "/device-04.dat").size(), 8196u);
    EXPECT_TRUE(sim_test::HoldsWholeArchive(folder + "/device-01.dat", archive1_));
}

// A cable pulled at block 20 of the first device: its new file keeps the
// 19 blocks read, its line says where the read stopped, and the devices
// after it are not read.
TEST_F(CliBusTest, APulledCableAtBlock20KeepsTheNineteenBlocksRead) {
    const std::string folder = Path("site");
    // Blocks 1 to 19 are answered, and the request for block 20 ends the connection. At 16 records
    // a block that makes 304 records, with no end markers among them, since those belong to the
    // last block.
    simulator_.GetBus().Find(1)->SetBlockFault(20, sim::Fault::HangUp());

    const CliResult r = RunCli(Command("read", {"--device", "1,5", "--dir", folder}));

    EXPECT_EQ(r.exitCode, 1) << r.err;
    // The message of the serial port itself, with the system's error number, stands in the line
    // where a silent device would have the exchange's words.
    const std::string lost = "Чтение из порта " + port_ + ": устройство отключено (ошибка 5)";
    EXPECT_THAT(
        Lines(r.out),
        ::testing::ElementsAre(
            StartsWith("устройство 1 → " + folder + "/device-01.dat: файл создан; ошибка: " + lost +
                       "; чтение прервано на блоке 20 из 64 (прочитано блоков: 19); "
                       "Добавлено записей: 304, с "),
            "устройство 5 → " + folder + "/device-05.dat: не прочитано: COM-порт отключен",
            "Прочитано устройств: 0 из 2"));
    EXPECT_THAT(r.out, Not(HasSubstr("файл удален")));
    // The argument is the block that failed, not the number of blocks read: 20 stands for blocks 1
    // to 19.
    EXPECT_TRUE(sim_test::HoldsBlocksBefore(folder + "/device-01.dat", archive1_, 20));
    // With the port lost, the second device is given up before its file is created, so there is
    // nothing to delete.
    EXPECT_FALSE(QFile::exists(QString::fromStdString(folder + "/device-05.dat")));
    EXPECT_EQ(device5_->ValidRequests(), 0);
}

TEST_F(CliBusTest, AListOfDevicesNeedsAFolder) {
    // The list itself is in order here; what is refused is a single file name for two devices.
    // Exit code 2 stands for a wrong call, 1 for a read that failed.
    const CliResult r = RunCli(Command("read", {"--device", "1,3", Path("a.dat")}));
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_THAT(r.err, HasSubstr("для списка устройств нужен --dir FOLDER"));
    // In turn: a number too low, one too high, a range running backwards, a number given twice, an
    // empty item and a range without a start. Each comes with --dir, so the list is the reason for
    // the refusal, not a missing folder.
    for (const char* list : {"0,1", "1,32", "3-1", "1,1", "1,,2", "-1"}) {
        SCOPED_TRACE(list);
        const CliResult bad = RunCli(Command("read", {"--device", list, "--dir", Path("d")}));
        EXPECT_EQ(bad.exitCode, 2);
        EXPECT_THAT(bad.err, HasSubstr("вызов: orbi3-cli read"));
    }
}

// ---------------------------------------------------------------- scan

// ---------------------------------------------------------------- the clock

TEST_F(CliBusTest, ClockSendsTheComputersTimeToEveryDeviceOnceAsked) {
    // No terminal to ask on: not sent.
    const CliResult declined = RunCli(Command("clock", {}));
    // A question left without an answer counts as a refusal and has an exit code of its own, apart
    // from 1 for a failed read and 2 for a wrong call.
    EXPECT_EQ(declined.exitCode, 4);
    EXPECT_THAT(declined.err,
                HasSubstr("Установка времени устройств: Отправить время компьютера "));
    EXPECT_THAT(declined.err, HasSubstr(" всем устройствам линии порт " + port_));
    // Has to be checked before the run with --force, which sends the one frame counted further
    // down.
    EXPECT_EQ(simulator_.GetBus().BroadcastFrames(), 0);

    const CliResult r = RunCli(Command("clock", {"--force"}));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The program may end before the simulator has taken the frame off the
    // line: waited for, as a hang guard only.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Ends with the first frame or at the deadline. The assertion after it then tells the two
    // apart, and also fails if more than one frame has come.
    while (simulator_.GetBus().BroadcastFrames() == 0 &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(simulator_.GetBus().BroadcastFrames(), 1);
    const std::optional<std::array<std::uint8_t, 5>> sent = simulator_.GetBus().LastClock();
    ASSERT_TRUE(sent);
    char time[64];
    // The five bytes arrive as second, minute, hour, day and month, so the first three are printed
    // in reverse.
    std::snprintf(time, sizeof time, "%02d:%02d:%02d %02d.%02d", (*sent)[2], (*sent)[1], (*sent)[0],
                  (*sent)[3], (*sent)[4]);
    // The expected text is built from the bytes the simulator received, not from this test's own
    // clock, so a second that passes in between does no harm.
    EXPECT_EQ(r.out, "время компьютера " + std::string(time) +
                         " отправлено устройствам линии (ответа на эту команду нет)\n");
}

TEST_F(CliBusTest, ScanPrintsEachDeviceThatAnswersAndHow) {
    const CliResult r =
        RunCli(Command("scan", {"--from", "1", "--to", "10", "--reaction", "1000", "--trace"}));

    EXPECT_EQ(r.exitCode, 0) << r.err;
    const std::vector<std::string> lines = Lines(r.out);
    // Four devices and the closing line. The count also shows that the log stays off standard
    // output, and it must hold before the lines are taken by index.
    ASSERT_EQ(lines.size(), 5u) << r.out;
    EXPECT_EQ(lines[0], "устройство 1: ответ получен");
    // An exception is an answer too, so the busy device counts as found, as does device 9 with its
    // bad checksum. That makes four found, while only two answered properly.
    EXPECT_EQ(lines[1], "устройство 3: ответ с исключением 6: Идет запись базы данных. Ждите.");
    EXPECT_EQ(lines[2], "устройство 5: ответ получен");
    EXPECT_EQ(lines[3], "устройство 9: ошибка контрольной суммы: устройство есть, на линии помехи");
    EXPECT_THAT(lines[4], StartsWith("Найдено устройств: 4 (номера 1–10, "));

    // The log of every number on standard error.
    EXPECT_THAT(r.err, HasSubstr("Поиск устройств 1–10, порт " + port_));
    EXPECT_EQ(CountContaining(r.err, "   результат "), 10);
    // The silent numbers are 2, 4, 6, 7, 8 and 10: ten asked less the four that answered.
    EXPECT_EQ(CountContaining(r.err, "   результат 130: устройство"), 6);
    // Ten lines sent for ten numbers: a silent number is asked once and not again.
    EXPECT_EQ(CountContaining(r.err, " → "), 10);
}

// ---------------------------------------------------------------- the log

TEST_F(CliBusTest, TraceLogsTheReadOnStandardError) {
    const std::string file = Path("arch.dat");
    WriteBytes(file, Bytes(8196, 0xFF));

    const CliResult r = RunCli(Command("read", {"--device", "5", "--trace", file}));

    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_THAT(r.out, HasSubstr("Закончено чтение архива"));
    EXPECT_THAT(r.err, HasSubstr("Чтение архива, устройство 5, порт " + port_));
    // One request for each of the 64 blocks. A repeat would add a line and fail this count, so the
    // three counts together describe a read without a single retry.
    EXPECT_EQ(CountContaining(r.err, " → 05 43 00 "), 64);
    EXPECT_EQ(CountContaining(r.err, " ← (3 из 3) 05 43 80"), 64);
    EXPECT_EQ(CountContaining(r.err, "   результат 0: успешно"), 64);
    EXPECT_TRUE(sim_test::HoldsWholeArchive(file, archive5_));
}

// ---------------------------------------------------------------- ports

// orbi3-sim as a user starts it: its pty and the link that announces it.
class SimulatorProcess {
  public:
    // The program's first line of output is the path of its port. If none comes in time, path_
    // stays empty, and the /dev/ checks in the test fail with a clear message.
    SimulatorProcess() {
        process_.setProgram(QStringLiteral(ORBI3_SIM_PATH));
        process_.setArguments({"--baud", "115200"});
        process_.start();
        if (process_.waitForReadyRead(kHangGuardMs)) {
            path_ = process_.readLine().trimmed().toStdString();
        }
    }
    // Asks the program to end and gives it time to do so by itself; it is killed only if it is
    // still running after that.
    ~SimulatorProcess() {
        process_.terminate();
        if (!process_.waitForFinished(kHangGuardMs)) process_.kill();
    }
    const std::string& Path() const { return path_; }
    // The port list names the process behind each port, so the test needs this number for the line
    // it expects.
    qint64 Pid() const { return process_.processId(); }

  private:
    QProcess process_;
    std::string path_;
};

// Two simulators run at once, so that the same listing has a free port and a busy one to tell
// apart.
TEST(CliPorts, ListsTheSimulatorsPortsAndMarksTheBusyOne) {
    SimulatorProcess free;
    SimulatorProcess held;
    ASSERT_THAT(free.Path(), StartsWith("/dev/"));
    ASSERT_THAT(held.Path(), StartsWith("/dev/"));
    TComPort port;
    port.Port = held.Path();
    // The port has to stay open while the program lists the ports, since that is what makes it
    // busy; it is closed after the last check.
    ASSERT_NO_THROW(port.Open());

    const CliResult r = RunCli(Args({"ports"}));

    EXPECT_EQ(r.exitCode, 0) << r.err;
    const std::vector<std::string> lines = Lines(r.out);
    // Finds a port's line by its path, because the machine may have other ports in the list. The
    // two spaces belong to the search: without them /dev/pts/1 would also match the line of
    // /dev/pts/12.
    const auto lineOf = [&](const std::string& path) {
        const auto line = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) {
            return l.rfind(path + "  ", 0) == 0;
        });
        // A port that is not listed gives an empty string, so the comparison below fails and shows
        // the line that was expected.
        return line == lines.end() ? std::string() : *line;
    };
    EXPECT_EQ(lineOf(free.Path()), free.Path() + "  Симулятор ОРБИ-3 (orbi3-sim, процесс " +
                                       std::to_string(free.Pid()) + ")");
    EXPECT_EQ(lineOf(held.Path()), held.Path() + "  Симулятор ОРБИ-3 (orbi3-sim, процесс " +
                                       std::to_string(held.Pid()) + "); Занят другой программой");
    port.Close();
}

}  // namespace
